#include "crashreport/send/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool OpenWithDesktop(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        return false;
    }
    // The handler may outlive the send; its exit is collected aside.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}
