/*
 * Tests CaptureScreen on a private Xvfb server, using windows the test creates itself as the
 * pictures to check against. OwnWindows opens its own X connection and creates windows tagged with
 * this process's id in _NET_WM_PID, optionally nested inside untagged frame windows. After each
 * map or unmap it waits until the number of viewable top-level windows has changed, so the server
 * has painted them before a capture. CaptureScreen(true) must return just the on-screen area of
 * this process's windows, with parts covered by other clients coming out white.
 * CaptureScreen(false) must return the whole 320 by 240 screen, compared pixel by pixel with an
 * xwd dump.
 */
#include "crashreport/toolkit/pictures/Screenshot.h"

#include "OutsideTools.h"
#include "XvfbServer.h"

#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Colours are 0xRRGGBB, the form shot->rgb returns.
constexpr std::uint32_t Green = 0x00C000;
constexpr std::uint32_t White = 0xFFFFFF;

// Top-level windows of this process, made on a connection of their own as a toolkit would.
class OwnWindows {
public:
    OwnWindows() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        // With only_if_exists 0 the server creates the atom if it is not yet known.
        pidAtom_ = atom->atom;
        free(atom);
    }
    ~OwnWindows() { xcb_disconnect(c_); }

    xcb_window_t show(int x, int y, int width, int height, std::uint32_t colour) {
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen_->root, std::int16_t(x),
                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
        // Stores this process id as one 32-bit CARDINAL, the mark that makes a window count as
        // this process's own in the tests below.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, pidAtom_, XCB_ATOM_CARDINAL, 32, 1, &pid);
        // The count is taken before mapping, so the wait knows what it is waiting for.
        const int before = viewableCount();
        xcb_map_window(c_, w);
        waitUntilViewableCount(before + 1);
        return w;
    }
    // As a window manager shows a client: a window inside frames (windows of another
    // program, without our process id). The outermost frame is returned.
    xcb_window_t showFramed(int x, int y, int width, int height, std::uint32_t colour, int frames,
                            bool ours = true) {
        xcb_window_t outer = screen_->root;
        // Builds frames + 1 nested windows. Window 0 sits on the root at (x, y), each later one
        // sits at 0,0 inside the one before, and the last is the client, filled with colour. Inner
        // windows are mapped at once and the outer frame last, so the whole nest becomes viewable
        // in one step and the root gains exactly one viewable child.
        for (int i = 0; i <= frames; ++i) {
            const bool client = i == frames;
            const xcb_window_t w = xcb_generate_id(c_);
            const std::uint32_t values[] = {client ? colour : 0x808080};
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, i == 0 ? screen_->root : outer,
                              std::int16_t(i == 0 ? x : 0), std::int16_t(i == 0 ? y : 0),
                              std::uint16_t(width), std::uint16_t(height), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                              XCB_CW_BACK_PIXEL, values);
            if (client && ours) {
                const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, pidAtom_, XCB_ATOM_CARDINAL, 32,
                                    1, &pid);
            }
            if (i > 0) {
                xcb_map_window(c_, w);
            }
            parents_.push_back(w);
            outer = w;
        }
        // parents_ holds every window made here, so the outer frame lies frames + 1 entries from
        // the end: with frames 2, it is the third from last.
        const xcb_window_t top = parents_[parents_.size() - std::size_t(frames) - 1];
        const int before = viewableCount();
        xcb_map_window(c_, top);
        waitUntilViewableCount(before + 1);
        return top;
    }
    void hide(xcb_window_t w) {
        const int before = viewableCount();
        xcb_unmap_window(c_, w);
        waitUntilViewableCount(before - 1);
    }
    void movePointer(int x, int y) {
        xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
        xcb_aux_sync();
    }

    // Counts only direct children of the root that are viewable; nested frames and clients never
    // add to the count.
    int viewableCount() {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(c_, xcb_query_tree(c_, screen_->root), nullptr);
        int count = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            count += a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
        }
        free(tree);
        return count;
    }
    void waitUntilViewableCount(int count) {
        // Polls up to 1500 times at 20 ms, about 30 seconds, before asserting. A failed ASSERT
        // only returns from this helper.
        for (int i = 0; i < 1500 && viewableCount() != count; ++i) {
            QThread::msleep(20);
        }
        ASSERT_EQ(viewableCount(), count);
        // The server paints backgrounds on exposure; a round trip lets that finish.
        xcb_aux_sync();
    }

private:
    // A round trip: the GetInputFocus reply arrives only after the server has handled every
    // earlier request on this connection.
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    std::vector<xcb_window_t> parents_;
    xcb_screen_t* screen_;
    xcb_atom_t pidAtom_;
};

// The root window as the X server's own dump tool sees it, converted to raw RGB.
std::string rootDumpRgb() {
    // ImageMagick's convert turns the xwd dump into packed 8-bit R, G, B triples, one per pixel,
    // row by row.
    const std::string xwd = runTool("xwd", {"-root", "-silent"});
    return runTool("convert", {"xwd:-", "rgb:-"}, nullptr, xwd);
}

} // namespace

class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_.running()) {
            GTEST_SKIP() << "Xvfb did not start";
        }
    }
    XvfbServer xvfb_;
};

TEST_F(ScreenshotTest, OwnWindowHalfCoveredShowsOnlyItsVisiblePart) {
    OwnWindows own;
    // The pointer is parked at 310,230, outside the window's area of 20-119 by 30-109.
    own.movePointer(310, 230);
    own.show(20, 30, 100, 80, Green);
    // A second X client's window covers the right half of ours.
    QProcess other;
    // xmessage at x 70 covers the window from screen column 70 onward, which is column 50 of the
    // shot, since the window starts at x 20.
    other.start("xmessage", {"-geometry", "200x240+70+0", "-bg", "red", "above"});
    own.waitUntilViewableCount(2);

    INVBitmap shot = CaptureScreen(true);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 100);
    EXPECT_EQ(shot->height(), 80);
    EXPECT_EQ(shot->rgb(5, 5), Green);
    EXPECT_EQ(shot->rgb(49, 79), Green);
    EXPECT_EQ(shot->rgb(50, 0), White) << "covered";
    EXPECT_EQ(shot->rgb(99, 79), White) << "covered";
    other.kill();
    other.waitForFinished();
}

TEST_F(ScreenshotTest, WholeScreenMatchesTheServerDumpAndHasTheCursor) {
    OwnWindows own;
    own.show(0, 0, 160, 240, Green);
    own.movePointer(200, 100);
    INVBitmap shot = CaptureScreen(false);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width(), 320);
    ASSERT_EQ(shot->height(), 240);
    const std::string dump = rootDumpRgb();
    ASSERT_EQ(dump.size(), 320u * 240u * 3u);
    int differentNearPointer = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Each pixel takes three bytes at offset (y * 320 + x) * 3.
            const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + (y * 320 + x) * 3;
            const std::uint32_t expected = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            // Within 32 pixels of the pointer at (200,100) the cursor may change pixels;
            // everywhere else the shot must equal the dump exactly.
            const bool nearPointer = std::abs(x - 200) < 32 && std::abs(y - 100) < 32;
            if (nearPointer) {
                differentNearPointer += shot->rgb(x, y) != expected;
            } else {
                ASSERT_EQ(shot->rgb(x, y), expected) << x << "," << y;
            }
        }
    }
    // More than 10 differing pixels near the pointer show that the capture drew the cursor, which
    // the dump lacks.
    EXPECT_GT(differentNearPointer, 10) << "the cursor is drawn in";
}

TEST_F(ScreenshotTest, OwnWindowsAreCutToTheScreenAndNothingWithoutThem) {
    OwnWindows own;
    own.movePointer(0, 0);
    EXPECT_FALSE(CaptureScreen(true)) << "no own window";

    // At 280,200 only 40 by 40 of the 100 by 100 window lies on the 320 by 240 screen, so the shot
    // is cut to that corner.
    const xcb_window_t partly = own.show(280, 200, 100, 100, Green);
    INVBitmap shot = CaptureScreen(true);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 40);
    EXPECT_EQ(shot->height(), 40);
    EXPECT_EQ(shot->rgb(39, 39), Green);

    own.hide(partly);
    EXPECT_FALSE(CaptureScreen(true)) << "all own windows unmapped";
    own.show(400, 10, 50, 50, Green);
    EXPECT_FALSE(CaptureScreen(true)) << "own window beyond the screen";
}

TEST_F(ScreenshotTest, OwnWindowsInsideAWindowManagersFramesAreFound) {
    OwnWindows own;
    own.movePointer(0, 0);
    // Many windows of other programs, framed as well: the walk asks about all of them.
    for (int i = 0; i < 40; ++i) {
        // Forty untagged clients, each two frames deep, all of which the capture has to inspect
        // without finding one of its own.
        own.showFramed(150 + 3 * i, 150, 20, 20, White, 2, false);
    }
    EXPECT_FALSE(CaptureScreen(true)) << "none of them is ours";

    const xcb_window_t twoDeep = own.showFramed(10, 20, 60, 40, Green, 2);
    INVBitmap shot = CaptureScreen(true);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 60);
    EXPECT_EQ(shot->height(), 40);
    EXPECT_EQ(shot->rgb(30, 20), Green);

    own.hide(twoDeep);
    // Three frames put the client four levels below the root.
    own.showFramed(10, 20, 60, 40, Green, 3);
    EXPECT_FALSE(CaptureScreen(true)) << "three frames deep is no window manager's frame";
}

TEST(Screenshot, WithoutDisplayGivesNothingAndSaysWhy) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    // With no DISPLAY but WAYLAND_DISPLAY set, the capture must fail and name Wayland on stderr.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CaptureScreen(false));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("WAYLAND_DISPLAY");
    // A display number this test expects no server to serve, so the connection attempt fails.
    setenv("DISPLAY", ":9876", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CaptureScreen(true));
    const std::string unreachable = testing::internal::GetCapturedStderr();
    // Restores DISPLAY as it was, before any expectation can end the test.
    if (old) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    EXPECT_NE(said.find("Wayland"), std::string::npos) << said;
    EXPECT_NE(unreachable.find("cannot connect"), std::string::npos) << unreachable;
}
