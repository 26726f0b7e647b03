#pragma once

#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

// The "Please wait..." window of the crash-UI helper, driven from this process. Without a
// helper nothing is shown.
class HelperProgressView : public ProgressAlertView {
public:
    explicit HelperProgressView(std::shared_ptr<CrashUiHelper> helper)
        : helper_(std::move(helper)) {}

    bool show(const std::string& title, const std::vector<std::string>& texts, bool centred,
              const std::string& icon) override;
    void setTitle(const std::string& title) override;
    void setText(const std::string& text) override;
    void setOverall(int overall) override;
    void processMessages() override {}
    void close() override;

private:
    void send(CrashUiMessage type, std::vector<std::string> fields);

    std::shared_ptr<CrashUiHelper> helper_;
};
