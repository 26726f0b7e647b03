// A program that fails and shows its exception box in the crash-UI process it starts: the
// program given first. Its reports go into the folder given second. It prints "continued"
// when the box lets it go on; the box's close and restart end it themselves.
#include "crashreport/HelperBoxHost.h"
#include "crashreport/QEException.h"
#include "crashreport/toolkit/CrashUiChannel.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: box_subject crash-ui-program report-folder\n");
        return 2;
    }
    std::string why;
    std::shared_ptr<CrashUiHelper> helper;
    std::thread starter([&] { helper = CrashUiHelper::start(argv[1], 0, &why); });
    starter.join();
    if (!helper) {
        std::fprintf(stderr, "no crash UI: %s\n", why.c_str());
        return 3;
    }
    InstallExceptionBox(helper);

    TExceptionRequest request;
    try {
        throw std::runtime_error("Access violation at address 0000000000401000. Read of "
                                 "address 0000000000000000.");
    } catch (...) {
        request.object = std::current_exception();
    }
    const auto exception = TIQEException::Create(*GetMainSettings(), request);
    const std::string folder = argv[2];
    exception->SetBugRepFile(folder + "/bugreport.txt");
    exception->SetSaveBtnVis(true);
    exception->SetPrintBtnVis(true);
    exception->SetMailAddr("bugs@example.test");
    exception->SetMailBody("%bugReport%");
    exception->SetSendInBackgr(false);
    exception->SetUploadViaHttp(false);
    exception->SetMailAsSmtpServer(false);
    exception->SetMailAsSmtpClient(false);
    exception->SetMailViaMailto(true);
    exception->SetAutoSave(false);
    exception->SetSendAssis("");
    exception->SetSaveAssis("");
    exception->SetPrintAssis("");
    exception->SetCanContinue(false);
    exception->StartReport();
    exception->Show();
    std::printf("continued\n");
    return 0;
}
