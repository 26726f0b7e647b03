// From the request to show the exception box to the box mapped on the screen, under Xvfb:
// with the crash-UI process already running (warm) and started for the request (cold), median
// of 10 each. The baseline is the same process's "Please wait..." window, shown the same way.
#include "BenchMedian.h"
#include "XvfbDisplay.h"
#include "crashreport/HelperBoxHost.h"
#include "crashreport/toolkit/CrashUiChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr int runs = 10;

// Whether a viewable window with that name is on the screen, looking through the window
// manager's frames.
class MappedWindows {
public:
    MappedWindows() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~MappedWindows() { xcb_disconnect(connection_); }

    bool shows(const std::string& name) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        return search(root, name, 0);
    }

private:
    bool search(xcb_window_t window, const std::string& name, int depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) {
            return false;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        bool found = false;
        for (int i = 0; i < count && !found; ++i) {
            found = viewableWithName(children[i], name) ||
                    (depth < 2 && search(children[i], name, depth + 1));
        }
        std::free(tree);
        return found;
    }

    bool viewableWithName(xcb_window_t window, const std::string& name) {
        auto* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) {
            return false;
        }
        auto* title = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr);
        const bool same =
            title && std::string(static_cast<const char*>(xcb_get_property_value(title)),
                                 std::size_t(xcb_get_property_value_length(title))) == name;
        std::free(title);
        return same;
    }

    xcb_connection_t* connection_;
};

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

double waitMapped(MappedWindows& windows, const std::string& name, const QElapsedTimer& clock) {
    while (!windows.shows(name) && clock.elapsed() < 20000) {
    }
    return msSince(clock);
}

ExceptionBoxContent benchBox() {
    ExceptionBoxContent content;
    content.title = "bench box";
    content.text = "An error occurred in the application.";
    content.captions = {"send bug report",  "save bug report",      "print bug report",
                        "show bug report",  "continue application", "restart application",
                        "close application"};
    content.visible = {true, true, true, true, true, true, true};
    content.focused = 0;
    return content;
}

// Shows the box, waits for it on the screen, closes it and waits until it is gone.
double showBox(const std::shared_ptr<CrashUiHelper>& helper, MappedWindows& windows,
               const QElapsedTimer& clock) {
    HelperBoxHost host(helper);
    host.open(benchBox());
    const double ms = waitMapped(windows, "bench box", clock);
    host.close();
    while (host.nextEvent().kind != TBoxEvent::Kind::Closed) {
    }
    return ms;
}

double showPleaseWait(CrashUiHelper& helper, MappedWindows& windows) {
    QElapsedTimer clock;
    clock.start();
    helper.request({CrashUiMessage::ProgressShow, {"bench wait", "1", "", "Please wait..."}});
    const double ms = waitMapped(windows, "bench wait", clock);
    helper.send({CrashUiMessage::ProgressClose, {}});
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const EditorCopy copy(QStringLiteral(TAMBERLY_EXE));
    XvfbDisplay display(copy.runtime.path(), QStringLiteral("1280x800"));
    for (const QString& name : display.environment().keys()) {
        qputenv(name.toLocal8Bit(), display.environment().value(name).toLocal8Bit());
    }
    qunsetenv("QT_QPA_PLATFORM");
    MappedWindows windows;
    const std::string editor = copy.path.toStdString();

    std::vector<double> cold, warm, baseline;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        std::shared_ptr<CrashUiHelper> helper = CrashUiHelper::start(editor, 0, nullptr);
        if (!helper) {
            std::fprintf(stderr, "the crash-UI process did not start\n");
            return 1;
        }
        cold.push_back(showBox(helper, windows, clock));
    }
    std::shared_ptr<CrashUiHelper> helper = CrashUiHelper::start(editor, 0, nullptr);
    QElapsedTimer first;
    first.start();
    showBox(helper, windows, first); // the first box loads fonts and pictures
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        warm.push_back(showBox(helper, windows, clock));
        baseline.push_back(showPleaseWait(*helper, windows));
    }
    std::printf("exception box mapped, crash-UI process running: median %.1f ms of %d "
                "(goal under 150 ms)\n",
                median(warm), runs);
    std::printf("exception box mapped, crash-UI process started cold: median %.1f ms of %d "
                "(goal under 400 ms)\n",
                median(cold), runs);
    std::printf("\"Please wait...\" window mapped in the running process: median %.1f ms\n",
                median(baseline));
    std::printf("ratio warm box / \"Please wait...\" window = %.2f\n",
                median(warm) / median(baseline));
    std::printf("ratio cold box / warm box = %.2f\n", median(cold) / median(warm));
    return 0;
}
