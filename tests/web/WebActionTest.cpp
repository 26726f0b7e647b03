#include "web/WebAction.h"

#include "StandInService.h"
#include "engine/DocumentProject.h"
#include "engine/VlProj.h"
#include "web/ExportToWeb.h"
#include "web/SettingsStore.h"

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>

// The editor's actions against a service that answers each request slowly, inside the limit
// of one request but not of two; the margins hold on a loaded machine.
class WebActionTest : public WebFixture {
protected:
    void SetUp() override {
        WebFixture::SetUp();
        setWebActionLimit(std::chrono::milliseconds(3500));
        service.set("stall", "/software/tm/,3.0");
        setUploadPageOpener([](const std::string&) { return true; });
    }
    void TearDown() override {
        setUploadPageOpener(nullptr);
        setWebActionLimit({});
        WebFixture::TearDown();
    }
};

TEST_F(WebActionTest, ActionsEndInTimeAndTheEventsKeepRunning) {
    vars().doc.project = newDocumentProject(vars());
    QFile settings(folder.filePath("settings.dat"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(std::string(3188, 's').c_str());
    settings.close();

    const std::pair<const char*, std::function<void()>> actions[] = {
        {"Export to Web", [] { uploadCustomToWeb(vars().doc, vars().caches, vars().services); }},
        {"save to a slot", [] { saveSettingsOnline(vars().services, "Red"); }},
        {"load from a slot", [] { loadSettingsOnline(vars().services, "Red"); }},
    };
    for (const auto& [name, action] : actions) {
        int ticks = 0;
        QTimer painter;
        QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
        painter.start(50);
        const std::size_t before = log().size();
        QElapsedTimer timer;
        timer.start();
        action();
        EXPECT_LT(timer.elapsed(), 5800) << name << ": ended before a second answer";
        EXPECT_GT(ticks, 10) << name << ": the events ran while it waited";
        ASSERT_GT(log().size(), before) << name;
        EXPECT_EQ(log()[before], "Error while uploading to web!") << name;
        EXPECT_FALSE(webActionWaiting());
    }
    // The last abandoned request ends with the stall; the process must not end under it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
}
