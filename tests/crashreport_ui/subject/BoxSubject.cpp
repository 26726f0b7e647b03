// A program that fails with a fault in its main thread and shows the exception box in the
// crash-UI process it starts: the program given first. Its reports go into the folder given
// second. Without a third argument it sends by mail and runs no assistant; with one, send,
// save and print run their assistants and send uploads to 127.0.0.1 on that port. The box's
// close and restart end it; it never gets past the fault.
#include "crashreport/ReporterServices.h"
#include "crashreport/box/HelperBoxHost.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/LiveStackTracer.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/toolkit/channel/CrashUiChannel.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

void onFault(int signal, siginfo_t* info, void* context) {
    const auto address = RegistersFromSignalContext(context).InstructionPointer();
    HandleException(TExceptionKind::Exception, nullptr, address, false, 0, 0, context, SourceSignal,
                    static_cast<std::uint32_t>(signal), static_cast<std::uint32_t>(info->si_code),
                    nullptr);
    ::signal(signal, SIG_DFL);
}

void configure(TIQESettings& settings, const std::string& folder) {
    settings.SetBugRepFile(folder + "/bugreport.txt");
    settings.SetSaveBtnVis(true);
    settings.SetPrintBtnVis(true);
    settings.SetMailAddr("bugs@example.test");
    settings.SetMailBody("%bugReport%");
    settings.SetSendInBackgr(false);
    settings.SetUploadViaHttp(false);
    settings.SetMailAsSmtpServer(false);
    settings.SetMailAsSmtpClient(false);
    settings.SetMailViaMailto(true);
    settings.SetAutoSave(false);
}

void withoutAssistants(TIQESettings& settings) {
    settings.SetSendAssis("");
    settings.SetSaveAssis("");
    settings.SetPrintAssis("");
}

// The assistants as the program's settings have them, an upload to a local server with the
// whole screen as the screenshot, and the automatic save at the end.
void withAssistants(TIQESettings& settings, int port) {
    settings.SetUploadViaHttp(true);
    settings.SetHttpServer("http://127.0.0.1/bugs/upload.php");
    settings.SetHttpPort(port);
    settings.SetMailViaMailto(false);
    settings.SetScrShotAppOnly(false);
    settings.SetAutoSave(true);
}

__attribute__((noinline, noclone)) void failHere() {
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(16);
    *nowhere = 1;
    asm volatile("" ::: "memory");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: box_subject crash-ui-program report-folder\n");
        return 2;
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::string why;
    std::shared_ptr<CrashUiHelper> helper;
    std::thread starter([&] { helper = CrashUiHelper::start(argv[1], 0, &why); });
    starter.join();
    if (!helper) {
        std::fprintf(stderr, "no crash UI: %s\n", why.c_str());
        return 3;
    }
    configure(*GetMainSettings(), argv[2]);
    if (argc > 3) {
        withAssistants(*GetMainSettings(), std::atoi(argv[3]));
    } else {
        withoutAssistants(*GetMainSettings());
    }
    // Never freed: the handling thread and failing threads use them to the end.
    auto& services = *new ReporterServices;
    InstallLiveStackTracer(*services.flow.report);
    StartHandleExceptionThread(services.flow);
    InstallExceptionBox(services.box, helper);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    failHere();
    return 4;
}
