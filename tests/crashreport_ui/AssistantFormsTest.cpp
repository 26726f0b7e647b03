/*
 * Drives the bug-report assistant's pages in this process and checks what they leave behind. Each
 * test hands `run` a list of page forms and one step per page; a PageScript built from those steps
 * stays alive for the whole RunAssistantHere call, and its steps run in order as the pages show,
 * so the steps must match the form order. Results come back three ways: the AssistantAnswer
 * returned, the values stored under ContactFormKey, and the fields of the
 * RecordingAssistantException passed as the link. ScreenshotPage adds a desktop setup in which a
 * shell script is the default BMP editor; that script logs its process number, and TearDown kills
 * every process in the log.
 */
#include "crashreport/toolkit/ui/AssistantForms.h"

#include "PageScript.h"
#include "RecordingAssistantException.h"
#include "crashreport/box/ContactForm.h"
#include "crashreport/box/FormHandlers.h"
#include "crashreport/box/RunAssistant.h"
#include "crashreport/box/ScreenshotForm.h"
#include "crashreport/report/QEException.h"
#include "crashreport/settings/RegistryStrings.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// Records a non-fatal failure naming the widget when no child of type W has that object name, and
// still returns what findChild gave, which is null in that case.
template <typename W> W* child(QWidget& page, const char* name) {
    W* w = page.findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

// Sends real key presses rather than calling setText, so the edit's change signals and any checks
// that depend on typing run as they would for a user.
void type(QWidget& page, const char* edit, const char* text) {
    QTest::keyClicks(child<QLineEdit>(page, edit), text);
}

// QAbstractButton::click does nothing on a disabled button, which the row about an address without
// @ relies on.
void click(QWidget& page, const char* button) {
    child<QPushButton>(page, button)->click();
}

class AssistantForms : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder as QSettings' user-scope INI path, so remembered
    // contact values never come from another test or from the real user configuration.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path() + "/config");
        InstallFormHandlers();
    }

    std::string remembered(const char* value) const {
        return RegReadString(TRegRoot::CurrentUser, ContactFormKey, value);
    }

    // The request has the title "Bug report", the given form names and an empty third member; the
    // fixture's exception is the link, so the pages report what they produce into it.
    AssistantAnswer run(const std::vector<std::string>& forms,
                        std::vector<std::function<void(QWidget&)>> steps) {
        PageScript script(std::move(steps));
        return RunAssistantHere({"Bug report", forms, {}}, &exception, nullptr);
    }

    QTemporaryDir folder;
    // Collects what the pages hand over: the sender, the screenshot and the attachment switch are
    // read back after each run.
    RecordingAssistantException exception;
};

TEST_F(AssistantForms, ContactPageRemembersAndNamesTheSender) {
    // One row per case: the remembered values before the run, one step for the single contact
    // page, and the expected state afterwards.
    struct Row {
        const char* what;
        bool rememberedBefore;
        std::function<void(QWidget&)> step;
        const char* name;  // remembered afterwards
        const char* email; // remembered afterwards
        // std::nullopt means the page handed no sender over, as when it is cancelled.
        std::optional<std::string> mailFrom;
    };
    const Row rows[] = {
        {"remember me on", false,
         [](QWidget& p) {
             type(p, "NameEdit", "Pat Doe");
             type(p, "EmailEdit", "pat@example.org");
             child<QCheckBox>(p, "MemCheck")->setChecked(true);
             click(p, "ContinueBtn");
         },
         "Pat Doe", "pat@example.org", "Pat Doe <pat@example.org>"},
        {"remember me off removes both", true,
         [](QWidget& p) {
             // Only in rows whose remembered values were written before the run: the page opens
             // with them filled in and the check box on.
             EXPECT_EQ(child<QLineEdit>(p, "NameEdit")->text(), "Ann");
             EXPECT_TRUE(child<QCheckBox>(p, "MemCheck")->isChecked());
             child<QCheckBox>(p, "MemCheck")->setChecked(false);
             click(p, "ContinueBtn");
         },
         "", "", "Ann <ann@example.org>"},
        {"cancel writes nothing", true,
         [](QWidget& p) {
             child<QLineEdit>(p, "NameEdit")->clear();
             child<QLineEdit>(p, "EmailEdit")->setText("new@example.org");
             click(p, "CancelBtn");
         },
         "Ann", "ann@example.org", std::nullopt},
        {"no name begins with the blank", false,
         [](QWidget& p) {
             // With no name typed, the sender is the empty name, a blank and the bracketed
             // address, so the expected value starts with a space.
             type(p, "EmailEdit", "x@example.org");
             click(p, "ContinueBtn");
         },
         "", "", " <x@example.org>"},
        {"an address without @ holds Continue back", false,
         [](QWidget& p) {
             type(p, "EmailEdit", "pat.example.org");
             EXPECT_FALSE(child<QPushButton>(p, "ContinueBtn")->isEnabled());
             type(p, "NameEdit", "Pat");
             EXPECT_FALSE(child<QPushButton>(p, "ContinueBtn")->isEnabled());
             // Continue is still disabled here, so this click leaves the page open and the next
             // steps can still act on it.
             click(p, "ContinueBtn");
             child<QLineEdit>(p, "EmailEdit")->setText("pat@example.org");
             EXPECT_TRUE(child<QPushButton>(p, "ContinueBtn")->isEnabled());
             click(p, "CancelBtn");
         },
         "", "", std::nullopt},
    };
    // Each row clears both remembered values and the recorded sender first, so no row depends on
    // what an earlier row left behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RegDeleteValue(TRegRoot::CurrentUser, ContactFormKey, "RememberName");
        RegDeleteValue(TRegRoot::CurrentUser, ContactFormKey, "RememberEmail");
        if (row.rememberedBefore) {
            RegWriteString(TRegRoot::CurrentUser, ContactFormKey, "RememberName", "Ann");
            RegWriteString(TRegRoot::CurrentUser, ContactFormKey, "RememberEmail",
                           "ann@example.org");
        }
        // Without this reset a cancelled row would still see the previous row's sender and could
        // not expect nullopt.
        exception.mailFrom.reset();
        run({"ContactForm"}, {row.step});
        EXPECT_EQ(remembered("RememberName"), row.name);
        EXPECT_EQ(remembered("RememberEmail"), row.email);
        EXPECT_EQ(exception.mailFrom, row.mailFrom);
    }
}

// A save after a send, for the same exception: the pages open as they were left, in their
// first field, so that typing corrects a value and never presses a button.
TEST_F(AssistantForms, SecondAssistantOfAnExceptionOpensFilled) {
    const auto failure = TIQEException::Create(*GetMainSettings(), TExceptionRequest{});
    // A bridge that shows each assistant page here, in this process.
    const AssistantBridge here{[](const AssistantRequest& request, AssistantException* link) {
        return RunAssistantHere(request, link, nullptr);
    }};
    {
        // The first script is scoped so it ends before the loop below builds its own, and each
        // assistant gets a fresh set of steps.
        PageScript script({[](QWidget& p) {
                               type(p, "NameEdit", "Pat");
                               type(p, "EmailEdit", "pat@example.org");
                               click(p, "ContinueBtn");
                           },
                           [](QWidget& p) {
                               QTest::keyClicks(child<QPlainTextEdit>(p, "DetailsMemo"),
                                                "it broke");
                               click(p, "ContinueBtn");
                           }});
        const auto first = RunAssistant(*failure, "SaveAssistant", here);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->ModalResult(), NVResultContinue);
    }
    EXPECT_EQ(failure->GetMailFrom(), "Pat <pat@example.org>");

    // Enter in the description opens a new line after it, in every assistant that has it.
    for (const char* name : {"SendAssistant", "SaveAssistant", "PrintAssistant"}) {
        SCOPED_TRACE(name);
        const auto second = failure->GetAssistant(name, here);
        PageScript script(
            {[](QWidget& p) {
                 EXPECT_EQ(child<QLineEdit>(p, "NameEdit")->text(), "Pat");
                 EXPECT_EQ(child<QLineEdit>(p, "EmailEdit")->text(), "pat@example.org");
                 EXPECT_FALSE(child<QCheckBox>(p, "MemCheck")->isChecked()) << "stored as \"-\"";
                 EXPECT_EQ(p.focusWidget(), child<QLineEdit>(p, "NameEdit"));
                 click(p, "ContinueBtn");
             },
             [](QWidget& p) {
                 auto* memo = child<QPlainTextEdit>(p, "DetailsMemo");
                 // ASSERT here ends only this step, so no keys go to some other widget.
                 ASSERT_EQ(p.focusWidget(), memo);
                 // The cursor sits after the kept text, so Return adds a line break instead of
                 // replacing the text, giving "it broke\nagain".
                 QTest::keyClick(memo, Qt::Key_Return);
                 QTest::keyClicks(memo, "again");
                 EXPECT_EQ(memo->toPlainText(), "it broke\nagain");
                 click(p, "CancelBtn");
             }});
        // The details step clicks Cancel, so each of the three assistants ends with NVResultCancel
        // even though the contact step pressed Continue.
        EXPECT_EQ(second->ShowModal(), NVResultCancel);
    }
}

// The program's pages with the keyboard alone: each opens in its first field, typing goes into
// the fields (a blank never presses a button), Tab walks the fields before the buttons, and
// Enter in the last field presses Continue.
TEST_F(AssistantForms, KeyboardAloneFillsEveryPage) {
    // These helpers send keys to whichever widget has the focus, so every check tests where the
    // focus really is rather than where the test aims it.
    const auto typeHere = [](const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    const auto focusedName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                           : QString("nothing");
    };
    bool pageWentOn = false;
    const AssistantAnswer answer =
        run({"ContactForm", "DetailsForm", "ScrShotForm"},
            {[&](QWidget& p) {
                 // QApplication::focusWidget reports only a widget in the active window, so each
                 // page is made active before its focus is checked.
                 QApplication::setActiveWindow(&p);
                 EXPECT_EQ(focusedName(), "NameEdit");
                 typeHere("Jo Tester");
                 EXPECT_TRUE(p.isVisible()) << "a blank pressed a button";
                 EXPECT_EQ(child<QLineEdit>(p, "NameEdit")->text(), "Jo Tester");
                 key(Qt::Key_Return);
                 EXPECT_EQ(focusedName(), "EmailEdit") << "Enter goes on to the next field";
                 typeHere("jo@example.org");
                 key(Qt::Key_Tab);
                 EXPECT_EQ(focusedName(), "MemCheck");
                 key(Qt::Key_Tab);
                 EXPECT_EQ(focusedName(), "ContinueBtn") << "the fields come before the buttons";
                 // Two Shift+Tab presses go back from ContinueBtn, past MemCheck, to EmailEdit.
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
                 EXPECT_EQ(focusedName(), "EmailEdit");
                 // Return in the last field presses Continue and moves on to the details page.
                 key(Qt::Key_Return);
             },
             [&](QWidget& p) {
                 QApplication::setActiveWindow(&p);
                 EXPECT_EQ(focusedName(), "DetailsMemo");
                 typeHere("The tool was brush");
                 // In the multi-line memo Return starts a new line and leaves the page open,
                 // unlike Return in a line edit.
                 key(Qt::Key_Return);
                 typeHere("the app then died");
                 EXPECT_TRUE(p.isVisible());
                 key(Qt::Key_Tab);
                 EXPECT_EQ(focusedName(), "ContinueBtn");
                 key(Qt::Key_Return);
             },
             [&](QWidget& p) {
                 QApplication::setActiveWindow(&p);
                 EXPECT_EQ(focusedName(), "AttachCheck");
                 // The check box is the page's only field, so Return here presses Continue;
                 // pageWentOn shows this step was reached and ran.
                 key(Qt::Key_Return);
                 pageWentOn = true;
             }});
    EXPECT_TRUE(pageWentOn);
    EXPECT_EQ(answer.modalResult, NVResultContinue);
    std::map<std::string, std::string> values;
    // Keyed by item name; if a name appeared twice, the later value would win.
    for (const AssistantItemOutcome& item : answer.items) {
        values[item.item] = item.value;
    }
    EXPECT_EQ(values["NameEdit"], "Jo Tester");
    EXPECT_EQ(values["EmailEdit"], "jo@example.org");
    // The memo's line break comes back as "\r\n" in the answer, while the widget itself shows
    // "\n".
    EXPECT_EQ(values["DetailsMemo"], "The tool was brush\r\nthe app then died");
    EXPECT_EQ(exception.mailFrom, "Jo Tester <jo@example.org>");
}

// A 40 by 30 picture in one colour; a test can then tell which picture is shown from any single
// pixel.
INVBitmap filled(std::uint32_t rgb) {
    INVBitmap bitmap = NVBitmap::create(40, 30);
    bitmap->fill(rgb);
    return bitmap;
}

// Samples the centre pixel of the rendered image widget, away from any frame around the picture.
QColor shownColour(QWidget& page) {
    QWidget* image = child<QWidget>(page, "ScrShotImg");
    return image->grab().toImage().pixelColor(image->width() / 2, image->height() / 2);
}

// A fake image editor as the desktop's default for BMP: it notes its process number, writes the
// edited picture over the file it was given and stays open a while. The desktop folders are
// the same for every test of the program, since the MIME and application look-ups read their
// folders once per process; each test writes them anew and ends the editors it started.
class ScreenshotPage : public AssistantForms {
protected:
    // Created on the first call and kept for the whole process, because the MIME and application
    // look-ups read their folders only once.
    static QTemporaryDir& desktopHome() {
        static QTemporaryDir home;
        return home;
    }

    void SetUp() override {
        AssistantForms::SetUp();
        ASSERT_TRUE(desktopHome().isValid());
        const std::string base = desktopHome().path().toStdString();
        for (const char* sub :
             {"/run", "/data/mime/packages", "/data/applications", "/config", "/none"}) {
            QDir().mkpath(QString::fromStdString(base + sub));
        }
        // The XDG base directory rules expect the runtime folder to be usable by its owner alone.
        QFile::setPermissions(QString::fromStdString(base + "/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(base + "/run"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(base + "/data"));
        // Data and config search paths point at an empty folder, so only the MIME package, desktop
        // entry and mimeapps.list written below are found.
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(base + "/none"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(base + "/config"));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(base + "/none"));
        starts = base + "/starts";
        // Removing the log makes editorStarts count only the editors started in this test.
        QFile::remove(QString::fromStdString(starts));
        edited = base + "/edited.bmp";
        // The edited picture is red while the exception's screenshot is blue, so a picture taken
        // back from the editor is easy to tell apart.
        ASSERT_TRUE(filled(0xFF0000)->saveBmp(edited));
        write(base + "/data/mime/packages/bmp.xml",
              "<?xml version=\"1.0\"?>\n<mime-info "
              "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "<mime-type type=\"image/bmp\"><glob pattern=\"*.bmp\"/></mime-type>\n"
              "</mime-info>\n");
        // The default editor copies the red picture over whatever file it is handed as $1.
        writeEditor("cp '" + edited + "' \"$1\"");
        write(base + "/data/applications/fake-editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Fake editor\nExec=/bin/sh " + base +
                  "/editor.sh %f\n");
        write(base + "/config/mimeapps.list",
              "[Default Applications]\nimage/bmp=fake-editor.desktop\n");
        exception.screenshot = filled(0x0000FF);
    }

    // No editor of this test runs on into the next one.
    void TearDown() override {
        // SIGKILL ends editors still sleeping, so none of them writes into the next test's files.
        std::ifstream in(starts);
        for (pid_t pid; in >> pid;) {
            ::kill(pid, SIGKILL);
        }
        AssistantForms::TearDown();
    }

    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    // The editor's work on the file it is given, between noting its start and staying open.
    void writeEditor(const std::string& work) const {
        // Each start appends its process number as one line, then does its work, then keeps
        // running for two seconds, which is long enough for the page to see it still open.
        write(desktopHome().path().toStdString() + "/editor.sh",
              "echo $$ >> '" + starts + "'\n" + work + "\nsleep 2\n");
    }

    // One line per start, so the count equals the number of editors launched.
    int editorStarts() const {
        std::ifstream in(starts);
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }

    std::string starts;
    std::string edited;
};

TEST_F(ScreenshotPage, EditedPictureComesBackAndTheFileGoes) {
    const AssistantAnswer answer =
        run({"ScrShotForm"}, {[this](QWidget& p) {
                EXPECT_EQ(shownColour(p), QColor(0, 0, 255));
                EXPECT_TRUE(child<QCheckBox>(p, "AttachCheck")->isChecked());
                QWidget* image = child<QWidget>(p, "ScrShotImg");
                QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
                ASSERT_TRUE(QTest::qWaitFor(
                    [this] { return exception.screenshot->rgb(5, 5) == 0xFF0000; }, 5000))
                    << "the timer takes the edited file back";
                EXPECT_EQ(shownColour(p), QColor(255, 0, 0));
                // Both extra clicks come while the first editor is still sleeping, and
                // editorStarts must stay at one.
                QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
                QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(10, 10));
                EXPECT_TRUE(QFile::exists(QString::fromStdString(ScreenshotEditFile())));
                child<QCheckBox>(p, "AttachCheck")->setChecked(false);
                // The program's page keeps Skip off; a page that offers it.
                child<QPushButton>(p, "SkipBtn")->setEnabled(true);
                click(p, "SkipBtn");
            }});
    EXPECT_EQ(answer.modalResult, NVResultContinue);
    EXPECT_EQ(editorStarts(), 1) << "no second editor while one runs";
    EXPECT_FALSE(exception.attach) << "Skip still switches the attachment off";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ScreenshotEditFile())))
        << "removed with the page, while the editor still runs";
}

TEST_F(ScreenshotPage, AttachCheckStartsFromTheException) {
    exception.attach = false;
    run({"ScrShotForm"}, {[](QWidget& p) {
            EXPECT_FALSE(child<QCheckBox>(p, "AttachCheck")->isChecked());
            click(p, "CancelBtn");
        }});
    EXPECT_FALSE(exception.attach);
    EXPECT_EQ(editorStarts(), 0);
}

TEST_F(ScreenshotPage, AnEditThatDoesNotReadKeepsTheScreenshot) {
    // This editor writes text that is not a BMP, so reading the file back fails and the blue
    // screenshot has to stay.
    writeEditor("echo broken > \"$1\"");
    run({"ScrShotForm"}, {[this](QWidget& p) {
            QTest::mouseClick(child<QWidget>(p, "ScrShotImg"), Qt::LeftButton, {}, QPoint(10, 10));
            ASSERT_TRUE(QTest::qWaitFor([this] { return editorStarts() == 1; }, 30000));
            // Gives the page time to look at the rewritten file before Cancel closes it.
            QTest::qWait(800);
            click(p, "CancelBtn");
        }});
    EXPECT_EQ(exception.screenshot->rgb(5, 5), 0x0000FFu) << "the old screenshot stays";
}

// No mimeapps.list names a default: the application whose desktop entry lists the type is the
// one, as xdg-mime answers too.
TEST_F(ScreenshotPage, AnApplicationThatListsTheTypeIsTheDefault) {
    const std::string base = desktopHome().path().toStdString();
    // Without mimeapps.list the default can only come from the desktop entry's MimeType line.
    QFile::remove(QString::fromStdString(base + "/config/mimeapps.list"));
    write(base + "/data/applications/fake-editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Fake editor\nMimeType=image/png;image/bmp;\n"
          "Exec=/bin/sh " +
              base + "/editor.sh %f\n");
    QProcess query;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdg-mime is asked first, with a plain desktop name, so a mismatch shows up as a setup
    // failure before the page is tested.
    environment.insert("XDG_CURRENT_DESKTOP", "X-Generic");
    query.setProcessEnvironment(environment);
    query.start("xdg-mime", {"query", "default", "image/bmp"});
    ASSERT_TRUE(query.waitForFinished(60000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), "fake-editor.desktop");
    run({"ScrShotForm"}, {[this](QWidget& p) {
            QTest::mouseClick(child<QWidget>(p, "ScrShotImg"), Qt::LeftButton, {}, QPoint(10, 10));
            EXPECT_TRUE(QTest::qWaitFor([this] { return editorStarts() == 1; }, 30000));
            click(p, "CancelBtn");
        }});
    EXPECT_EQ(editorStarts(), 1);
}

} // namespace
