#include "CrashUiStart.h"
#include "X11TestTools.h"
#include "XvfbServer.h"
#include "crashreport/box/AssistantBridge.h"
#include "crashreport/report/QEException.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void xdotool(const QStringList& arguments) {
    QProcess::execute("xdotool", arguments);
}

// The whole screen as the user sees it, kept in the build folder.
void keepScreen(const char* name) {
    QProcess::execute("import", {"-window", "root", QString(CRASH_UI_SHOTS "/") + name});
}

// The assistant's one page once it is another than `shown`: each page is a window of its own.
std::string nextPage(const std::string& shown) {
    std::string page;
    EXPECT_TRUE(waitFor([&] {
        page = windowsNamed("Send Assistant");
        return !page.empty() && page.find('\n') == std::string::npos && page != shown;
    }));
    // Mapped is not yet painted and taking keys.
    QThread::msleep(300);
    return page;
}

// Stripes with a dark frame: easy to tell on the page.
INVBitmap stripes() {
    INVBitmap picture = NVBitmap::create(480, 300);
    for (int y = 0; y < picture->height(); ++y) {
        for (int x = 0; x < picture->width(); ++x) {
            const bool frame = x < 6 || y < 6 || x >= 474 || y >= 294;
            picture->setRgb(x, y, frame ? 0x202020 : (x / 60) % 2 ? 0x3070C0 : 0xF0C040);
        }
    }
    return picture;
}

// The send assistant of a failure, shown by the editor's own crash-UI process: the contact
// page, the details page and the screenshot page with the failure's picture.
TEST(CrashUiAssistants, SendAssistantInTheEditorsCrashUiProcess) {
    XvfbServer xvfb("800x600x24");
    ASSERT_TRUE(xvfb.running());
    const PrivateHome home;
    std::string why;
    auto helper = startFromWorker(TAMBERLY_EXE, why);
    ASSERT_TRUE(helper) << why;

    const auto failure = TIQEException::Create(*GetMainSettings(), TExceptionRequest{});
    failure->SetScreenshot(stripes());
    const auto assistant = failure->GetAssistant("SendAssistant", AssistantsInHelper(helper));
    ASSERT_NE(assistant, nullptr);
    int result = -1;
    std::thread handling([&] { result = assistant->ShowModal(); });

    // Without a window manager keys go to the window under the pointer. Each page opens in
    // its first field, and Enter in the last one goes on.
    std::string page = nextPage({});
    xdotool({"mousemove", "400", "300", "type", "Pat Doe"});
    xdotool({"key", "Tab", "type", "pat@example.org"});
    QThread::msleep(200);
    keepScreen("contact_page.png");
    xdotool({"key", "Return"});
    page = nextPage(page);
    xdotool({"mousemove", "400", "300", "type", "it broke"});
    xdotool({"key", "Tab", "Return"});
    page = nextPage(page);
    keepScreen("screenshot_page.png");
    xdotool({"mousemove", "400", "300", "key", "Return"});
    handling.join();

    EXPECT_EQ(result, NVResultContinue);
    EXPECT_EQ(failure->GetMailFrom(), "Pat Doe <pat@example.org>");
    EXPECT_TRUE(failure->AttachScreenshot());
    failure->StoreAssistantOutput(*assistant);
    const auto values = failure->AssistantValues();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->GetContent("DetailsMemo"), "it broke");
    EXPECT_EQ(values->GetContent("AttachCheck"), "+");

    // A second send opens filled: a check box reached with Tab shows the focus, and Enter in
    // the description starts a new line after it instead of replacing it.
    const auto again = failure->GetAssistant("SendAssistant", AssistantsInHelper(helper));
    ASSERT_NE(again, nullptr);
    std::thread second([&] { result = again->ShowModal(); });
    page = nextPage(page);
    xdotool({"mousemove", "400", "300", "key", "Tab", "Tab"});
    QThread::msleep(200);
    keepScreen("contact_page_check_box_focused.png");
    xdotool({"key", "Return"});
    page = nextPage(page);
    xdotool({"mousemove", "400", "300", "key", "Return", "type", "and again"});
    QThread::msleep(200);
    keepScreen("details_page_filled.png");
    xdotool({"key", "Tab", "Return"});
    nextPage(page);
    keepScreen("screenshot_page_check_box_focused.png");
    xdotool({"mousemove", "400", "300", "key", "Return"});
    second.join();
    EXPECT_EQ(result, NVResultContinue);
    failure->StoreAssistantOutput(*again);
    EXPECT_EQ(failure->AssistantValues()->GetContent("DetailsMemo"), "it broke\r\nand again");
}

} // namespace
