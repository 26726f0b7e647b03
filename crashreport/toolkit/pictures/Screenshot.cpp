/*
 * Captures the X11 screen, or only this process's visible windows, into a new NVBitmap over a
 * private xcb connection that is closed on every return. CaptureScreen finds the screen and checks
 * that its pixels can be copied four bytes at a time. For application-only capture it walks the
 * window tree and marks the top-level windows that, themselves or through framed client windows,
 * carry this process's _NET_WM_PID. From these it derives a bounding area and the non-overlapping
 * rectangles that no window stacked above covers. It copies each rectangle in GetImage strips,
 * then blends the XFixes cursor on top.
 */
#include "crashreport/toolkit/pictures/Screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

// Edges are half-open: right and bottom lie just outside the rectangle, so its width is right -
// left.
struct Rect {
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
    Rect shifted(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};
using Region = std::vector<Rect>;

// Removes cut from every rectangle and splits each overlapped one into up to four non-overlapping
// pieces: full-width bands above and below the overlap, then the parts to its left and right.
// Cutting {4,4,6,6} from {0,0,10,10} gives {0,0,10,4}, {0,6,10,10}, {0,4,4,6} and {6,4,10,6}.
Region subtract(const Region& region, const Rect& cut) {
    Region result;
    for (const Rect& r : region) {
        const Rect overlap{std::max(r.left, cut.left), std::max(r.top, cut.top),
                           std::min(r.right, cut.right), std::min(r.bottom, cut.bottom)};
        if (overlap.empty()) {
            result.push_back(r);
            continue;
        }
        const Rect pieces[] = {{r.left, r.top, r.right, overlap.top},
                               {r.left, overlap.bottom, r.right, r.bottom},
                               {r.left, overlap.top, overlap.left, overlap.bottom},
                               {overlap.right, overlap.top, r.right, overlap.bottom}};
        for (const Rect& piece : pieces) {
            if (!piece.empty()) {
                result.push_back(piece);
            }
        }
    }
    return result;
}

// xcb replies are allocated with malloc and owned by the caller, so they are released with free. A
// null reply gives an empty pointer, which callers test.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// Owns the connection and disconnects it whichever way the capture returns.
struct Connection {
    xcb_connection_t* c;
    explicit Connection(xcb_connection_t* connection) : c(connection) {}
    ~Connection() { xcb_disconnect(c); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

void explainMissingScreenshot(const char* why) {
    std::fprintf(stderr, "Screenshot not taken: %s\n", why);
}

// The window walk sends each level's requests at once and only then takes the replies, so
// that it costs a few round trips however many windows the screen holds.
struct WindowLevel {
    std::vector<xcb_window_t> windows;
    std::vector<std::size_t> topOf; // the top-level window each one is or lies inside
};

// Which windows of the level carry this process's id, and the level below (when asked for).
std::vector<bool> carryOwnPid(xcb_connection_t* c, const WindowLevel& level, xcb_atom_t pidAtom,
                              WindowLevel* below) {
    // Every request for the level is queued before any reply is awaited. A tree query is sent only
    // when the level below is wanted.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_query_tree_cookie_t>> cookies;
    cookies.reserve(level.windows.size());
    for (const xcb_window_t w : level.windows) {
        cookies.emplace_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                             below ? xcb_query_tree(c, w) : xcb_query_tree_cookie_t{});
    }
    std::vector<bool> own;
    own.reserve(level.windows.size());
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const auto r = reply(xcb_get_property_reply(c, cookies[i].first, nullptr));
        // A window counts as ours when its property has 32-bit format and its first value equals
        // getpid(). A failed request or a missing property gives false.
        own.push_back(r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) ==
                          static_cast<std::uint32_t>(getpid()));
        if (!below) {
            continue;
        }
        const auto tree = reply(xcb_query_tree_reply(c, cookies[i].second, nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            below->windows.insert(below->windows.end(), children, children + count);
            // Children inherit the top-level index of their parent, so a match at any depth marks
            // the right top-level window.
            below->topOf.insert(below->topOf.end(), std::size_t(count), level.topOf[i]);
        }
    }
    return own;
}

struct TopLevel {
    Rect rect;
    bool own;
};

// The shown top-level windows, from the bottom of the stacking order to its top, none marked
// as ours yet; the level that holds them.
std::vector<TopLevel> viewableTopLevels(xcb_connection_t* c, xcb_window_t root,
                                        WindowLevel& level) {
    // The root's children come back in stacking order from bottom to top, and visibleOwnRegion
    // relies on that order.
    const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* windows = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> cookies;
    cookies.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        cookies.emplace_back(xcb_get_window_attributes(c, windows[i]),
                             xcb_get_geometry(c, windows[i]));
    }
    std::vector<TopLevel> shown;
    for (int i = 0; i < count; ++i) {
        const auto attributes =
            reply(xcb_get_window_attributes_reply(c, cookies[i].first, nullptr));
        const auto geometry = reply(xcb_get_geometry_reply(c, cookies[i].second, nullptr));
        // Windows whose replies failed are skipped. So are unviewable windows and input-only ones,
        // which draw nothing.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        // Geometry x and y give the outer corner, and the border lies on both sides: x 10, width
        // 100 and border 2 give left 10 and right 114.
        const int outer = 2 * geometry->border_width;
        const Rect rect{geometry->x, geometry->y, geometry->x + geometry->width + outer,
                        geometry->y + geometry->height + outer};
        if (!rect.empty()) {
            level.windows.push_back(windows[i]);
            // topOf indexes into shown rather than into the root's children, because skipped
            // windows leave no entry.
            level.topOf.push_back(shown.size());
            shown.push_back({rect, false});
        }
    }
    return shown;
}

// The shown top-level windows from the bottom of the stacking order to its top. One is ours
// when it, or a client window that a window manager framed inside it (up to two levels
// down), carries this process's id.
std::vector<TopLevel> shownTopLevels(xcb_connection_t* c, xcb_window_t root) {
    const char pidName[] = "_NET_WM_PID";
    // The atom request is sent before the tree walk so that its reply comes back with the others.
    // With only_if_exists set, an atom that no client has created comes back as none, and then no
    // window can be ours.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(c, 1, sizeof pidName - 1, pidName);
    WindowLevel level;
    std::vector<TopLevel> shown = viewableTopLevels(c, root, level);
    const auto atom = reply(xcb_intern_atom_reply(c, atomCookie, nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return shown;
    }
    // Depth 0 checks the top-levels, depth 1 their children and depth 2 their grandchildren, and
    // the last pass queries no further tree. Children of top-levels already found to be ours are
    // dropped from the next level, and the walk ends early once a level is empty.
    for (int depth = 0; depth <= 2 && !level.windows.empty(); ++depth) {
        WindowLevel below;
        const std::vector<bool> own =
            carryOwnPid(c, level, atom->atom, depth < 2 ? &below : nullptr);
        for (std::size_t i = 0; i < own.size(); ++i) {
            shown[level.topOf[i]].own = shown[level.topOf[i]].own || own[i];
        }
        level = {};
        for (std::size_t i = 0; i < below.windows.size(); ++i) {
            if (!shown[below.topOf[i]].own) {
                level.windows.push_back(below.windows[i]);
                level.topOf.push_back(below.topOf[i]);
            }
        }
    }
    return shown;
}

// What of our windows no other window covers, relative to the area's origin.
Region visibleOwnRegion(const std::vector<TopLevel>& windows, int originX, int originY) {
    // Each own window starts as its whole rectangle and loses every window stacked above it, own
    // windows included. The pieces of different windows therefore never overlap, and each pixel is
    // copied once.
    Region total;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i].own) {
            continue;
        }
        Region region{windows[i].rect.shifted(-originX, -originY)};
        for (std::size_t above = i + 1; above < windows.size(); ++above) {
            region = subtract(region, windows[above].rect.shifted(-originX, -originY));
        }
        total.insert(total.end(), region.begin(), region.end());
    }
    return total;
}

struct Area {
    int x, y, width, height;
};

// The bounding box of our windows cut to the screen; nothing when it is empty.
std::optional<Area> ownWindowsArea(const std::vector<TopLevel>& windows, Area screen) {
    // Starts from an inverted box, so the first own window replaces every edge.
    Rect box{0x7FFFFFFF, 0x7FFFFFFF, int(0x80000000), int(0x80000000)};
    bool any = false;
    for (const TopLevel& w : windows) {
        if (w.own) {
            any = true;
            box = {std::min(box.left, w.rect.left), std::min(box.top, w.rect.top),
                   std::max(box.right, w.rect.right), std::max(box.bottom, w.rect.bottom)};
        }
    }
    if (!any) {
        return std::nullopt;
    }
    // Clipping uses only the screen's size and takes its origin as 0, 0.
    box = {std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, screen.width),
           std::min(box.bottom, screen.height)};
    if (box.empty()) {
        return std::nullopt;
    }
    return Area{box.left, box.top, box.right - box.left, box.bottom - box.top};
}

// Accepts only LSB-first image order with 32 bits per pixel at the root depth. Each Z-pixmap pixel
// is then four bytes that can be copied straight into the bitmap. The first format listed for the
// root depth decides.
bool hasZPixmap32(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    const int count = xcb_setup_pixmap_formats_length(setup);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == screen->root_depth) {
            return formats[i].bits_per_pixel == 32;
        }
    }
    return false;
}

// Copies the rectangle (relative to the area) from the screen into the bitmap, in strips.
bool copyFromScreen(xcb_connection_t* c, xcb_window_t root, Area area, const Rect& r,
                    NVBitmap& bitmap) {
    const int width = r.right - r.left;
    // Each strip holds about 4 MiB of pixels: a width of 1920 gives 4194304 / 7680 = 546 rows, and
    // a very wide rectangle still gets at least one row.
    const int stripRows = std::max(1, (4 << 20) / (width * 4));
    for (int top = r.top; top < r.bottom; top += stripRows) {
        const int rows = std::min(stripRows, r.bottom - top);
        const auto image = reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                          static_cast<std::int16_t>(area.x + r.left),
                          static_cast<std::int16_t>(area.y + top),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), ~0u),
            nullptr));
        if (!image) {
            return false;
        }
        const int length = xcb_get_image_data_length(image.get());
        // The row stride comes from the reply length, which may include row padding. A reply with
        // fewer than four bytes per pixel aborts the capture.
        const std::size_t stride = std::size_t(length) / std::size_t(rows);
        if (stride < std::size_t(width) * 4) {
            return false;
        }
        const std::uint8_t* data = xcb_get_image_data(image.get());
        for (int y = 0; y < rows; ++y) {
            // Rows land at the rectangle's own position in the bitmap, which, like r, is relative
            // to the area.
            std::memcpy(bitmap.scanLine(top + y) + std::size_t(r.left) * 4, data + y * stride,
                        std::size_t(width) * 4);
        }
    }
    return true;
}

// The cursor image is premultiplied ARGB, so it goes over the picture without a second
// multiplication.
void drawCursor(xcb_connection_t* c, Area area, NVBitmap& bitmap) {
    // XFixes needs the version query before its other requests. Without a reply no cursor is drawn
    // and the picture stays as it is.
    const auto version = reply(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (!version) {
        return;
    }
    const auto cursor =
        reply(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    // The pixel count is checked against the reply length so that the loop below cannot read past
    // the image.
    if (!cursor || xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) <
                       int(cursor->width) * int(cursor->height)) {
        return;
    }
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    // The image's top-left corner is the cursor position minus its hotspot, shifted into area
    // coordinates. Cursor pixels that fall outside the bitmap are skipped.
    const int left = cursor->x - cursor->xhot - area.x;
    const int top = cursor->y - cursor->yhot - area.y;
    for (int cy = 0; cy < cursor->height; ++cy) {
        const int y = top + cy;
        if (y < 0 || y >= bitmap.height()) {
            continue;
        }
        for (int cx = 0; cx < cursor->width; ++cx) {
            const int x = left + cx;
            if (x < 0 || x >= bitmap.width()) {
                continue;
            }
            const std::uint32_t argb = pixels[cy * cursor->width + cx];
            const unsigned alpha = argb >> 24;
            unsigned char* p = bitmap.scanLine(y) + std::size_t(x) * 4;
            for (int k = 0; k < 3; ++k) {
                // k walks blue, green, red, which are both the low-to-high bytes of the ARGB value
                // and the bitmap's byte order. With alpha 128, source 100 and a picture byte of
                // 200: 100 + (200 * 127 + 127) / 255 = 100 + 100 = 200.
                const unsigned source = (argb >> (8 * k)) & 0xFF;
                p[k] = static_cast<unsigned char>(
                    std::min(255u, source + (p[k] * (255 - alpha) + 127) / 255));
            }
        }
    }
}

} // namespace

// Failures up to the pixel-format check are reported on standard error. An application-only
// capture with nothing visible, a failed allocation or a failed copy returns null without a
// message.
INVBitmap CaptureScreen(bool applicationOnly) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        explainMissingScreenshot(std::getenv("WAYLAND_DISPLAY")
                                     ? "the Wayland display cannot be captured without X11"
                                     : "no display");
        return nullptr;
    }
    int screenNumber = 0;
    Connection conn(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(conn.c)) {
        explainMissingScreenshot("cannot connect to the X11 display");
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.c));
    // xcb_connect sets screenNumber from DISPLAY. The iterator steps to that screen, and its
    // remaining count shows whether the screen exists.
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    if (!it.rem) {
        explainMissingScreenshot("the X11 screen does not exist");
        return nullptr;
    }
    const xcb_screen_t* screen = it.data;
    if (!hasZPixmap32(conn.c, screen)) {
        explainMissingScreenshot("the X11 screen's pixel format is not 32 bits per pixel");
        return nullptr;
    }
    Area area{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    Region region{{0, 0, area.width, area.height}};
    bool whiteOutside = false;
    if (applicationOnly) {
        const std::vector<TopLevel> windows = shownTopLevels(conn.c, screen->root);
        const std::optional<Area> own = ownWindowsArea(windows, area);
        if (!own) {
            return nullptr;
        }
        area = *own;
        region = visibleOwnRegion(windows, area.x, area.y);
        // The region is already relative to the area. Each rectangle is clipped to the area and
        // dropped if that leaves it empty.
        region.erase(std::remove_if(region.begin(), region.end(),
                                    [&](Rect& r) {
                                        r = {std::max(r.left, 0), std::max(r.top, 0),
                                             std::min(r.right, area.width),
                                             std::min(r.bottom, area.height)};
                                        return r.empty();
                                    }),
                     region.end());
        if (region.empty()) {
            return nullptr;
        }
        whiteOutside = true;
    }
    INVBitmap bitmap = NVBitmap::create(area.width, area.height);
    if (!bitmap) {
        return nullptr;
    }
    if (whiteOutside) {
        // Everything not copied from the screen, covered parts of our windows included, stays
        // white.
        bitmap->fill(0xFFFFFF);
    }
    for (const Rect& r : region) {
        if (!copyFromScreen(conn.c, screen->root, area, r, *bitmap)) {
            return nullptr;
        }
    }
    drawCursor(conn.c, area, *bitmap);
    return bitmap;
}
