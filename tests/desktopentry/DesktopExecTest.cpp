#include "desktopentry/DesktopExec.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// Desktop entries start editors with the file in the place their Exec line gives it, with no
// shell between: quoting and escapes are undone here, never passed on.
TEST(DesktopExec, ExecLinesBecomeArguments) {
    const std::string file = "/run/user/1000/t.qelExcept/screenShot.bmp";
    const struct {
        const char* exec;
        Args expected;
    } cases[] = {
        {"gimp-2.10 %U", {"gimp-2.10", file}},
        {"pinta", {"pinta", file}},
        {"kolourpaint %u --geometry 800x600", {"kolourpaint", file, "--geometry", "800x600"}},
        {"\"/opt/My Paint/bin/paint\" --file=%f", {"/opt/My Paint/bin/paint", "--file=" + file}},
        {"flatpak run org.x.Y @@ %F @@", {"flatpak", "run", "org.x.Y", "@@", file, "@@"}},
        {"sh -c \"echo \\\\$HOME \\\\\\\"x\\\\\\\"\" %f", {"sh", "-c", "echo $HOME \"x\"", file}},
        {"paint %i %c %k 100%% %d%f",
         {"paint", "--icon", "paint-icon", "Paint", "/a.desktop", "100%", file}},
        {"paint\\s2 %f", {"paint", "2", file}},
        {"\"open quote %f", {}},
        {"  ", {}},
        {"%f", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopExecArguments(c.exec, file, "Paint", "paint-icon", "/a.desktop"),
                  c.expected)
            << c.exec;
    }
    EXPECT_EQ(desktopExecArguments("paint %i %f", file, "Paint", "", "/a.desktop"),
              (Args{"paint", file}))
        << "%i without an icon stands for nothing";
}

} // namespace
