#pragma once

#include "crashreport/toolkit/channel/CrashUiChannel.h"
#include "crashreport/toolkit/ui/ExceptionBox.h"

#include <QPointer>

// The crash-UI helper's side of the exception box: shows it when the failing process asks,
// passes its requests over the socket and its answers back to it.
class HelperExceptionBox : public ExceptionBoxSession {
public:
    explicit HelperExceptionBox(int fd) : fd_(fd) {}
    ~HelperExceptionBox() override;

    // True when the message was one of the box's (or the clipboard's).
    bool handle(const CrashUiPacket& packet);

    // The box while it is shown, else nullptr.
    ExceptionBox* shownBox() const { return box_ && box_->isVisible() ? box_.data() : nullptr; }

    void requestAction(int code) override;
    void ideJump(const std::string& line) override;

private:
    void show(const std::vector<std::string>& fields);
    void setReport(const std::vector<std::string>& fields);
    void reply(const std::vector<std::string>& fields);
    void post(CrashUiMessage type, const std::vector<std::string>& fields);

    int fd_;
    QPointer<ExceptionBox> box_;
};
