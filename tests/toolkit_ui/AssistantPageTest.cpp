/*
 * Tests assistant forms and the Qt pages that AssistantPage builds from them. programPages loads
 * the program's three forms from resources, and other tests write small forms with FormStream,
 * giving each item's class, name and properties. The page tests check that Continue is enabled
 * only by required, valid edits, that events reach the assistant's action handler in order, and
 * the tab order and focus on opening. They also check gaps between items, placement of the bottom
 * buttons, and how images are scaled. AssistantRunner tests drive whole assistants through
 * showModal, with PageScript running one function on each page in turn.
 */
#include "crashreport/toolkit/ui/AssistantPage.h"

#include "FormStream.h"
#include "PageScript.h"
#include "crashreport/toolkit/ui/AssistantForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Stream = FormStream;

std::unique_ptr<NVAssistant> programPages() {
    return CreateAssistantFromResources("Bug report", {"ContactForm", "DetailsForm", "ScrShotForm"},
                                        nullptr, nullptr);
}

// Qt's findChild returns null when no child with that object name has type W.
template <typename W> W* child(QWidget& page, const char* name) {
    return page.findChild<W*>(name);
}

// A failing ASSERT here returns only from this helper, not from the calling test.
void click(QWidget& page, const char* button) {
    QPushButton* b = child<QPushButton>(page, button);
    ASSERT_TRUE(b) << button;
    b->click();
}

} // namespace

TEST(AssistantForms, TheProgramsThreePages) {
    auto a = programPages();
    ASSERT_EQ(a->formCount(), 3);
    const NVForm& contact = *a->formByName("contactform");
    EXPECT_EQ(contact.readError(), "");
    EXPECT_EQ(contact.message(), "Contact Information");
    EXPECT_EQ(contact.continueButton().caption(), "Continue");
    EXPECT_FALSE(contact.skipButton().enabled());
    ASSERT_EQ(contact.itemCount(), 8);
    EXPECT_EQ(contact.itemByName<NVLabel>("Label1")->caption(), "your name:");
    EXPECT_TRUE(contact.itemByName<NVEdit>("NameEdit")->optional());
    EXPECT_EQ(contact.itemByName<NVEdit>("NameEdit")->outputName(), "contact name");
    EXPECT_FALSE(contact.itemByName<NVEdit>("EmailEdit")->optional());
    EXPECT_FALSE(contact.itemByName<NVEdit>("EmailEdit")->ownSection());
    EXPECT_EQ(contact.itemByName<NVCheckBox>("MemCheck")->caption(), "remember me");

    const NVForm& details = a->form(1);
    EXPECT_EQ(details.message(), "Error Details");
    EXPECT_TRUE(details.skipButton().enabled());
    const NVEdit* memo = details.itemByName<NVEdit>("DetailsMemo");
    EXPECT_EQ(memo->lines(), 9);
    EXPECT_TRUE(memo->ownSection());
    EXPECT_EQ(memo->outputName(), "error details");

    const NVForm& shot = a->form(2);
    EXPECT_EQ(shot.timer(), 250);
    EXPECT_EQ(shot.activeControl(), "ContinueBtn");
    EXPECT_TRUE(shot.itemByName<NVCheckBox>("AttachCheck")->checked());
    EXPECT_TRUE(shot.itemByName<NVImage>("ScrShotImg")->clickable());
    EXPECT_TRUE(shot.itemByName<NVImage>("ScrShotImg")->border());
    // A resource that does not exist yields an empty stream.
    EXPECT_EQ(AssistantFormStream("TQEMISSING"), "");
}

// Trace: the e-mail edit is required, so Continue stays off until it has text. Typing in the
// optional name edit changes nothing. Marking the e-mail edit invalid disables Continue again
// despite its text.
TEST(AssistantPage, RequiredOptionalAndInvalidEditsGateContinue) {
    auto a = programPages();
    NVForm& contact = a->form(0);
    AssistantPage page(contact, nullptr);
    QPushButton* next = child<QPushButton>(page, "ContinueBtn");
    EXPECT_FALSE(next->isEnabled()) << "the e-mail address is required";
    QTest::keyClicks(child<QLineEdit>(page, "NameEdit"), "Ann");
    EXPECT_FALSE(next->isEnabled()) << "an optional edit never unblocks";
    QTest::keyClicks(child<QLineEdit>(page, "EmailEdit"), "a");
    EXPECT_TRUE(next->isEnabled());
    contact.itemByName<NVEdit>("EmailEdit")->setValid(false);
    EXPECT_FALSE(next->isEnabled()) << "invalid blocks even with text";
    // Invalid text is drawn in dark red (0x80, 0, 0) and valid text in dark green (0, 0x80, 0).
    EXPECT_EQ(child<QLineEdit>(page, "EmailEdit")->palette().color(QPalette::Text),
              QColor(0x80, 0, 0));
    contact.itemByName<NVEdit>("EmailEdit")->setValid(true);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(child<QLineEdit>(page, "EmailEdit")->palette().color(QPalette::Text),
              QColor(0, 0x80, 0));
}

TEST(AssistantPage, EventsReachThePageHandlerFirst) {
    Stream s;
    s.object("TQEForm", "P").str("Timer", "20").end();
    s.object("TNVEdit", "E").str("Optional", "yes").end().end();
    s.object("TNVCheckBox", "C").end().end();
    s.object("TNVButton", "B").str("Caption", "More").end().end();
    s.object("TNVImage", "I").str("Clickable", "true").str("Width", "40").end().end();
    s.end().end();
    NVAssistant a("T");
    std::vector<std::string> events;
    // The handler gets a null item for the form's timer, which is recorded as "timer".
    a.setOnAction([&](NVForm&, int action, NVItem* item, AssistantException*) {
        if (action == NVActionEvent) {
            events.push_back(item ? item->name() : "timer");
        }
    });
    NVForm& form = a.addForm("P", s.bytes);
    AssistantPage page(form, nullptr);
    page.show();
    QTest::keyClicks(child<QLineEdit>(page, "E"), "x");
    child<QCheckBox>(page, "C")->click();
    EXPECT_TRUE(form.itemByName<NVCheckBox>("C")->checked()) << "the item follows the box";
    child<QPushButton>(page, "B")->click();
    QWidget* image = page.findChild<QWidget*>("I");
    // A clickable image shows the pointing-hand cursor.
    EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
    // Waits up to 30 s for the timer event after the four item events.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return events.size() >= 5 && events.back() == "timer"; }, 30000));
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
              (std::vector<std::string>{"E", "C", "B", "I"}));
    EXPECT_EQ(events.back(), "timer");
    page.close();
}

TEST(AssistantPage, TabOnTheLastItemWrapsToTheFirst) {
    Stream s;
    s.object("TQEForm", "P").end();
    s.object("TNVEdit", "One").end().end();
    s.object("TNVLabel", "Between").end().end();
    s.object("TNVEdit", "Two").str("Lines", "3").end().end();
    s.end().end();
    NVForm form(nullptr, "P", s.bytes);
    // Both edits are filled so that Continue is enabled; a disabled button would not take focus
    // from Tab.
    form.itemByName<NVEdit>("One")->setText("filled");
    form.itemByName<NVEdit>("Two")->setText("filled");
    AssistantPage page(form, nullptr);
    page.show();
    // Makes the page the active window so that focusWidget and key clicks refer to its children.
    QApplication::setActiveWindow(&page);
    // The three-line edit becomes a QPlainTextEdit, and the one-line edits become QLineEdit.
    QWidget* last = child<QPlainTextEdit>(page, "Two");
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(page, "ContinueBtn"))
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), last);
    page.close();
}

// A check box reached with Tab, or opened in, shows that it has the focus: a space would
// toggle it.
TEST(AssistantPage, FocusedCheckBoxIsMarked) {
    Stream s;
    s.object("TQEForm", "P").end();
    s.object("TNVEdit", "E").str("Optional", "yes").end().end();
    s.object("TNVCheckBox", "C").str("Caption", "remember me").end().end();
    s.end().end();
    NVForm form(nullptr, "P", s.bytes);
    AssistantPage page(form, nullptr);
    page.show();
    QApplication::setActiveWindow(&page);
    auto* check = child<QCheckBox>(page, "C");
    ASSERT_EQ(QApplication::focusWidget(), child<QLineEdit>(page, "E"));
    // The focus mark is visible only in the rendering, so grabbed images are compared.
    const QImage unfocused = check->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), check);
    EXPECT_NE(check->grab().toImage(), unfocused) << "no focus mark after Tab";

    // A second page built from the same form, now with C as its ActiveControl, must open with the
    // check box focused.
    form.setActiveControl("C");
    AssistantPage opened(form, nullptr);
    opened.show();
    QApplication::setActiveWindow(&opened);
    auto* openedCheck = child<QCheckBox>(opened, "C");
    ASSERT_EQ(QApplication::focusWidget(), openedCheck);
    EXPECT_NE(openedCheck->grab().toImage(), unfocused) << "no focus mark when opened in it";
    opened.close();
    page.close();
}

// Without an ActiveControl a page opens in its first field, even past an item without a name.
TEST(AssistantPage, APageWithoutActiveControlOpensInItsFirstField) {
    Stream s;
    s.object("TQEForm", "P").end();
    // An item with an empty name comes before the edit, and initial focus skips it.
    s.object("TNVButton", "").str("Caption", "More").end().end();
    s.object("TNVEdit", "E").str("Optional", "yes").end().end();
    s.end().end();
    NVForm form(nullptr, "P", s.bytes);
    AssistantPage page(form, nullptr);
    page.show();
    QApplication::setActiveWindow(&page);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(page, "E"));
    page.close();
}

// Indices 0 to 2 are the bottom buttons, so index 3 is the first form item and 4 the second. For
// example, "name:" above a label gives 4, "plain" above an edit gives 12, and below the last of
// two items the gap is 0.
TEST(AssistantPage, GapsBelowItems) {
    using K = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        K items; // class, caption
        int index;
        int gap;
    };
    const Case cases[] = {
        {{{"TNVLabel", "name:"}, {"TNVLabel", "x"}}, 3, 4},
        {{{"TNVLabel", "why?"}, {"TNVImage", ""}}, 3, 4},
        {{{"TNVLabel", "plain"}, {"TNVEdit", ""}}, 3, 12},
        {{{"TNVEdit", ""}, {"TNVEdit", ""}}, 3, 6},
        {{{"TNVButton", "b"}, {"TNVButton", "c"}}, 3, 4},
        {{{"TNVCheckBox", "b"}, {"TNVCheckBox", "c"}}, 3, 8},
        {{{"TNVLabel", "a"}, {"TNVLabel", "b"}}, 3, 8},
        {{{"TNVImage", ""}, {"TNVImage", ""}}, 3, 8},
        {{{"TNVLabel", "a:"}, {"TNVEdit", ""}, {"TNVLabel", "b:"}, {"TNVEdit", ""}}, 4, 8},
        {{{"TNVLabel", "a"}, {"TNVEdit", ""}, {"TNVLabel", "b:"}, {"TNVEdit", ""}}, 4, 12},
        {{{"TNVEdit", ""}, {"TNVEdit", ""}}, 4, 0},
    };
    for (const Case& c : cases) {
        Stream s;
        s.object("TQEForm", "P").end();
        int n = 0;
        for (const auto& [cls, caption] : c.items) {
            // Items are named I0, I1 and so on in order. Each gets a Caption, which may be empty.
            s.object(cls, "I" + std::to_string(n++)).str("Caption", caption).end().end();
        }
        s.end();
        NVForm form(nullptr, "P", s.bytes);
        AssistantPage page(form, nullptr);
        EXPECT_EQ(page.gapBelow(c.index), c.gap) << c.items[0].first << " " << c.index;
    }
    // A long caption ending in ":" that wraps is no caption of a control.
    Stream s;
    s.object("TQEForm", "P").end();
    s.object("TNVLabel", "L")
        .str("Caption", std::string(60, 'w') + " " + std::string(60, 'w') + ":");
    // E's Spacing of 0 sits next to the wrapped label. That label, index 3, keeps the 12-pixel gap
    // a plain caption gets above an edit.
    s.end().end().object("TNVEdit", "E").str("Spacing", "0").end().end();
    // F's Spacing is written with raw() rather than str(), and the expectations below read it back
    // as 31.
    s.object("TNVEdit", "F").name("Spacing").raw({2, 31});
    s.end().end().object("TNVEdit", "G").end().end().end();
    NVForm form(nullptr, "P", s.bytes);
    AssistantPage page(form, nullptr);
    EXPECT_EQ(page.gapBelow(3), 12);
    EXPECT_EQ(page.gapBelow(5), 31) << "a Spacing of its own";
    // QRect::bottom is top plus height minus 1, so this subtraction gives the empty pixels between
    // items 5 and 6.
    EXPECT_EQ(page.itemRect(6).top() - page.itemRect(5).bottom() - 1, 31);
}

// Indices 0, 1 and 2 are Continue, Skip and Cancel. Continue and Skip line up from the left edge
// with 8-pixel margins, and Cancel sits at the right edge, 9 pixels above the bottom.
TEST(AssistantPage, BottomButtonsStandAtTheirEdges) {
    auto a = programPages();
    AssistantPage page(a->form(0), nullptr);
    const QRect next = page.itemRect(0), skip = page.itemRect(1), cancel = page.itemRect(2);
    EXPECT_EQ(cancel.right() + 1, page.width() - 8);
    EXPECT_EQ(next.left(), 8);
    EXPECT_EQ(skip.left(), next.right() + 1 + 8);
    EXPECT_EQ(next.height(), 32);
    EXPECT_GE(next.width(), 85);
    EXPECT_EQ(cancel.bottom() + 1, page.height() - 9);
    EXPECT_GE(page.width(), 315);
    EXPECT_EQ(page.itemRect(3).top(), 40 - 2) << "a label stands 2 pixels higher";
    // Index 3 is the form's first item.
    EXPECT_EQ(page.itemRect(3).left(), 21);

    Stream s;
    s.object("TQEForm", "P").end();
    // A Cancel button with NoOwnerDraw is 23 pixels high, not 32. With Skip hidden, Continue moves
    // to stand 8 pixels left of Cancel.
    s.object("TNVButton", "CancelBtn").flag("NoOwnerDraw", true);
    s.end().end().object("TNVButton", "SkipBtn").flag("Visible", false);
    s.end().end().end();
    NVForm plain(nullptr, "P", s.bytes);
    AssistantPage other(plain, nullptr);
    const QRect n = other.itemRect(0), k = other.itemRect(1), c = other.itemRect(2);
    EXPECT_EQ(c.height(), 23);
    EXPECT_EQ(c.right() + 1, other.width() - 8);
    EXPECT_EQ(n.right() + 1, c.left() - 8) << "Continue beside a plain Cancel";
    EXPECT_EQ(k.left(), 8);
    // The hidden Skip keeps a zero-width rectangle at the left margin.
    EXPECT_EQ(k.width(), 0);
    EXPECT_FALSE(other.widgetOf(1)->isVisibleTo(&other));
}

TEST(AssistantPage, ImagesFitThePageAndKeepTheirArea) {
    auto a = programPages();
    NVForm& shot = a->form(2);
    NVImage& image = *shot.itemByName<NVImage>("ScrShotImg");
    INVBitmap wide = NVBitmap::create(1000, 500);
    wide->fill(0x2080C0);
    image.setBitmap(wide);
    AssistantPage page(shot, nullptr);
    const int margin = 6 + 2; // clickable and bordered
    const QRect area = page.itemRect(image.index());
    // The area is the page width less 42, plus one margin, which is the same as the allowed
    // picture width plus a margin on each side.
    EXPECT_EQ(area.width(), page.width() - 42 - margin + 2 * margin) << "as wide as allowed";
    const int pictureWidth = area.width() - 2 * margin;
    // Aspect example: a 1000×500 bitmap shown at width w is w × 500 / 1000 pixels high.
    EXPECT_EQ(area.height() - 2 * margin, 500 * pictureWidth / 1000) << "aspect kept";

    // A new picture while the page is laid out fits into the same area.
    INVBitmap tall = NVBitmap::create(100, 900);
    tall->fill(0xC04020);
    image.setBitmap(tall);
    // The area is fixed once the page is laid out. The tall 100×900 picture is scaled into it and
    // centred, so the middle pixel is the new colour.
    EXPECT_EQ(page.itemRect(image.index()), area);
    const QImage shown = page.widgetOf(image.index())->grab().toImage();
    ASSERT_EQ(shown.size(), area.size());
    EXPECT_EQ(shown.pixel(area.width() / 2, area.height() / 2), qRgb(0xC0, 0x40, 0x20));
    EXPECT_NE(shown.pixel(margin + 2, area.height() / 2), qRgb(0x20, 0x80, 0xC0))
        << "the old picture is gone; the narrow new one stands in the middle";
}

// Each PageScript function handles one page in turn, and seen records that all three pages ran.
// Skip on the second page throws away its typed memo and records NVResultSkip for that page. The
// assistant still ends with Continue because the last page was continued.
TEST(AssistantRunner, SkipGoesOnCancelAndTheCloseBoxEndTheAssistant) {
    {
        auto a = programPages();
        std::vector<std::string> seen;
        PageScript script({[&](QWidget& p) {
                               seen.push_back(p.objectName().toStdString());
                               QTest::keyClicks(child<QLineEdit>(p, "EmailEdit"), "a@b.c");
                               click(p, "ContinueBtn");
                           },
                           [&](QWidget& p) {
                               seen.push_back(p.objectName().toStdString());
                               QTest::keyClicks(child<QPlainTextEdit>(p, "DetailsMemo"), "typed");
                               click(p, "SkipBtn");
                           },
                           [&](QWidget& p) {
                               seen.push_back(p.objectName().toStdString());
                               click(p, "ContinueBtn");
                           }});
        AssistantRunner runner;
        EXPECT_EQ(a->showModal(runner), NVResultContinue);
        EXPECT_EQ(seen, (std::vector<std::string>{"ContactForm", "DetailsForm", "ScrShotForm"}));
        EXPECT_EQ(a->form(0).itemByName<NVEdit>("EmailEdit")->text(), "a@b.c");
        EXPECT_EQ(a->form(1).itemByName<NVEdit>("DetailsMemo")->text(), "")
            << "only Continue keeps the typed text";
        EXPECT_EQ(a->form(1).modalResult(), NVResultSkip);
    }
    {
        // Closing the first page's window ends the whole assistant with Cancel, and no further
        // page runs.
        auto a = programPages();
        int pages = 0;
        PageScript script({[&](QWidget& p) {
            ++pages;
            p.close();
        }});
        AssistantRunner runner;
        EXPECT_EQ(a->showModal(runner), NVResultCancel);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(a->form(0).modalResult(), NVResultCancel);
    }
}
