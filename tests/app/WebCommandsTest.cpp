#include "../engine/EngineFixture.h"
#include "EditorFixture.h"
#define STAND_IN_SERVICE_SCRIPT TAMBERLY_TEST_SCRIPTS "/../web/stand_in_service.py"
#include "../web/StandInService.h"
#include "app/ColorConvert.h"
#include "app/CommandTable.h"
#include "app/HelpBrowser.h"
#include "app/HelpPages.h"
#include "app/ObjectNames.h"
#include "engine/VlProj.h"
#include "web/WebAction.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

namespace {

// The editor of a program folder whose web service is the stand-in on 127.0.0.1.
class WebCommandsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // An upload reads the program's digest the first time; this test program is large, and
        // the timed commands here measure the service's stalls, not that read.
        programMd5();
        ASSERT_TRUE(service.running());
        QFile ini(folder.filePath("tamberly.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            QString("[web]\nscheme=http://\nhost=%1\n[secrets]\napiKey=%2\n")
                .arg(QString::fromStdString(service.host()), QString::fromStdString(testApiKey))
                .toUtf8());
    }
    TForm1& start() {
        TForm1& form = startEditor();
        EXPECT_EQ(vars().services.service.host, service.host());
        // The start may ask for the help page; only the commands' requests count here.
        pumpUntil([] { return false; }, 100);
        requestsBefore = commandRequests();
        return form;
    }
    // Requests other than the Info Window's pages.
    std::size_t commandRequests() const {
        std::size_t count = 0;
        for (const QJsonObject& request : service.requests()) {
            count += !request["path"].toString().startsWith("/software/tm/help/");
        }
        return count;
    }
    std::size_t newRequests() const { return commandRequests() - requestsBefore; }
    std::vector<QString> helpRequests() const {
        std::vector<QString> found;
        for (const QJsonObject& request : service.requests()) {
            const QString path = request["path"].toString();
            if (path.startsWith("/software/tm/help/")) {
                found.push_back(path.mid(18) + "?" + request["query"].toString());
            }
        }
        return found;
    }

    StandInService service;
    std::size_t requestsBefore = 0;
};

TEST_F(WebCommandsTest, ExportToWebOfAHiddenSpriteLayerSendsNothing) {
    TForm1& form = start();
    ASSERT_EQ(vars().services.appSettings.imageMode, imSpriteSheet);
    vars().doc.project->currentLayer().visible = false;
    form.exportToWeb();
    EXPECT_EQ(vars().services.statusLine.look().text, "The selected layer has to be visible!");
    vars().doc.project->current = -1;
    form.exportToWeb();
    EXPECT_EQ(vars().services.statusLine.look().text, "Please select a layer first!");
    EXPECT_EQ(newRequests(), 0u);
}

TEST_F(WebCommandsTest, SettingsSlotsKeepThisInstallationsStatisticsIdentity) {
    TForm1& form = start();
    TAppSettings& s = vars().services.appSettings;
    const std::string ownId = s.statsId;
    ASSERT_FALSE(ownId.empty());

    // Red was saved by another installation, Blue by this one with more time on it.
    s.statsId = std::string(255, 'Q');
    s.statsTotalTime = 9000;
    form.setSaver("Red");
    s.statsId = ownId;
    s.statsTotalTime = 700;
    form.setSaver("Blue");
    EXPECT_EQ(service.requestsTo("api/settings.php").size(), 2u);

    s.statsTotalTime = 5;
    form.setLoader("Red");
    EXPECT_EQ(s.statsId, ownId);
    EXPECT_EQ(s.statsTotalTime, 5);
    form.setLoader("Blue");
    EXPECT_EQ(s.statsId, ownId);
    EXPECT_EQ(s.statsTotalTime, 700);
    s.statsTotalTime = 800;
    form.setLoader("Blue");
    EXPECT_EQ(s.statsTotalTime, 800) << "the larger time stays";
}

TEST_F(WebCommandsTest, SlowServiceNeitherFreezesNorLosesTheWindow) {
    TForm1& form = start();
    vars().services.appSettings.imageMode = imCustom;
    // Inside the limit of one answer but not of two, with margins that hold on a loaded machine.
    setWebActionLimit(std::chrono::milliseconds(3500));
    service.set("stall", "/software/tm/,3.0");
    // A close asked for while the export waits: the window stays, the export ends by itself.
    bool closed = true;
    QTimer::singleShot(300, &form, [&] { closed = form.close(); });
    QElapsedTimer timer;
    timer.start();
    form.exportToWeb();
    setWebActionLimit({});
    EXPECT_LT(timer.elapsed(), 5800) << "ended before a second answer";
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(vars().services.statusLine.look().text, "Error while uploading!");
    // The abandoned request ends with the stall; the process must not end under it.
    pumpUntil([] { return false; }, 3500);
}

// While an action waits for the service the status line keeps what it showed when the wait began,
// however long the wait: Export to Web its own message, a settings slot the message before it.
TEST_F(WebCommandsTest, StatusLineHoldsStillWhileAnActionWaits) {
    TForm1& form = start();
    ASSERT_TRUE(waitUntilShown(form));
    vars().services.appSettings.imageMode = imCustom;
    auto clock = std::make_shared<FakeClock>();
    vars().services.clock = clock;
    setWebActionLimit(std::chrono::milliseconds(1500));
    service.set("stall", "/software/tm/,1");
    const auto* status = form.findChild<QLabel*>(names::statusLine);
    const auto look = [&] {
        return (status->text() + " on " + status->palette().color(QPalette::Window).name())
            .toStdString();
    };
    const std::string okColour = qColorOf(statusOkColor).name().toStdString();
    const std::pair<const char*, const char*> commands[] = {
        {names::exportToWebItem, "Uploading... please wait!"},
        {commandEntry(CommandId::SaveSettingsRed).objectName, "Project saved."},
        {commandEntry(CommandId::LoadSettingsRed).objectName, "Project saved."},
    };
    for (const auto& [command, shownWhileWaiting] : commands) {
        showStatusMessage("Project saved.", statusOkColor);
        pumpUntil([] { return false; }, 50);
        std::string early;
        std::string late;
        QTimer::singleShot(300, &form, [&] {
            early = look();
            clock->now += 10000; // past the fade and the clear
        });
        QTimer::singleShot(800, &form, [&] { late = look(); });
        form.findChild<QAction*>(command)->trigger();
        const std::string expected = std::string(shownWhileWaiting) + " on " + okColour;
        EXPECT_EQ(early, expected) << command;
        EXPECT_EQ(late, expected) << command;
    }
    setWebActionLimit({});
}

TEST_F(WebCommandsTest, FailedSettingsLoadKeepsTheSettingsInMemory) {
    TForm1& form = start();
    form.setSaver("White");
    vars().services.appSettings.brushSize = 7;
    vars().services.appSettings.webUserName = "changed since the save";
    service.set("settings_reply", "text/html,<html>no</html>");
    form.setLoader("White");
    EXPECT_EQ(vars().services.appSettings.brushSize, 7);
    EXPECT_EQ(vars().services.appSettings.webUserName, "changed since the save");
}

TEST_F(WebCommandsTest, InfoWindowLoadsEachChosenPageOnceWithItsPictures) {
    TForm1& form = start();
    ASSERT_TRUE(waitUntilShown(form));
    auto* browser = form.findChild<HelpBrowser*>();
    ASSERT_NE(browser, nullptr);
    // A first start of this version: the version page, a second after the window shows.
    ASSERT_TRUE(pumpUntil([&] { return helpRequests().size() >= 2; }, 8000));
    EXPECT_EQ(helpRequests(), (std::vector<QString>{"?menu=version", "pic.png?"}));
    ASSERT_TRUE(pumpUntil([&] { return browser->toPlainText().contains("Help menu=version"); }));
    EXPECT_FALSE(browser->toPlainText().contains("script ran"));
    EXPECT_EQ(browser->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(
        browser->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isNull());
    EXPECT_FALSE(browser->loadResource(QTextDocument::ImageResource, QUrl("pic.png")).isNull());

    // Escape over the Sprite Sheet twice: its topic page once.
    const QString topic = helpPageAddress("?menu=topic&name=SpTBXToolWindow3");
    shellState().pendingHelpUrl = topic;
    ASSERT_TRUE(pumpUntil([&] { return helpRequests().size() >= 4; }));
    shellState().pendingHelpUrl = topic;
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(helpRequests().size(), 4u);
    EXPECT_EQ(helpRequests()[2], "?menu=topic&name=SpTBXToolWindow3");
    ASSERT_TRUE(
        pumpUntil([&] { return browser->toPlainText().contains(names::spriteSheetWindow); }));

    // A page that fails is ignored: the last page stays, and it is not asked for again.
    service.set("help_reply", "500");
    shellState().pendingHelpUrl = helpPageAddress("?menu=topic&name=drawingBoard");
    ASSERT_TRUE(pumpUntil([&] { return helpRequests().size() >= 5; }));
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(helpRequests().size(), 5u);
    EXPECT_TRUE(browser->toPlainText().contains(names::spriteSheetWindow));
}

} // namespace
