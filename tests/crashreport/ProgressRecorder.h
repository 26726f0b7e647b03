#pragma once

#include "crashreport/send/NetworkSender.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A progress window that keeps the area texts it was shown, each change of text once.
class ProgressRecorder : public ProgressAlertView {
public:
    bool show(const std::string&, const std::vector<std::string>&, bool,
              const std::string&) override {
        return true;
    }
    void setTitle(const std::string&) override {}
    void setText(const std::string& text) override {
        const std::lock_guard lock(lock_);
        if (texts_.empty() || texts_.back() != text) {
            texts_.push_back(text);
        }
    }
    void setOverall(int) override {}
    void processMessages() override {}
    void close() override {}

    std::vector<std::string> texts() const {
        const std::lock_guard lock(lock_);
        return texts_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

// A shown progress alert over a recorder, and the texts of a send.
struct RecordedProgress {
    RecordedProgress() { alert.show(false); }

    std::shared_ptr<ProgressRecorder> recorder = std::make_shared<ProgressRecorder>();
    ProgressAlert alert{"Sending", "", recorder};
    TSendTexts texts{"MX", "Conn", "Auth", "Mail", "Field", "Att", "Final"};
};
