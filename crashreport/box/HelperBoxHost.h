#pragma once

#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/flow/HandleException.h"

#include <memory>

class CrashUiHelper;
struct TBoxServices;

// The exception box in the crash-UI helper, driven over its socket.
class HelperBoxHost : public IExceptionBoxHost {
public:
    explicit HelperBoxHost(std::shared_ptr<CrashUiHelper> helper) : helper_(std::move(helper)) {}

    bool open(const ExceptionBoxContent& content) override;
    void setReport(const std::string& text, const std::vector<ReportSection>& parts) override;
    TBoxEvent nextEvent() override;
    void actionDone(int code, bool proceed) override;
    void close() override;
    void showDetails() override;
    void leaveTopmost() override;
    void showError(const std::string& text) override;
    std::string chooseSaveFile(const std::string& folder, const std::string& name,
                               bool appends) override;
    void copyToClipboard(const std::string& text) override;

private:
    std::shared_ptr<CrashUiHelper> helper_;
};

// What the handling does automatically: send silently, copy to the clipboard, take the
// screenshot.
TExceptionFlowActions ExceptionBoxFlowActions(TBoxServices& services);

// Shows exceptions in the helper from now on: the exception object's Show opens the box
// there; the assistants of send, save and print, the "Please wait..." and sending windows are
// the helper's, and so is the clipboard.
// Without a helper no box is shown and the handling goes on by the automatic rules. Sets the
// handling's actions either way.
void InstallExceptionBox(TBoxServices& services, std::shared_ptr<CrashUiHelper> helper);
