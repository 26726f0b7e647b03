/*
 * Forwards the progress-window calls to the crash-UI helper as channel messages. Only show waits
 * for the helper's reply; the title, text, position and close calls are sent without one. Without
 * a helper every call does nothing and show returns false.
 */
#include "crashreport/toolkit/channel/HelperProgressView.h"

bool HelperProgressView::show(const std::string& title, const std::vector<std::string>& texts,
                              bool centred, const std::string& icon) {
    if (!helper_) {
        return false;
    }
    std::vector<std::string> fields{title, centred ? "1" : "0", icon};
    fields.insert(fields.end(), texts.begin(), texts.end());
    const auto reply = helper_->request({CrashUiMessage::ProgressShow, fields});
    // Counts as shown only when a reply came back and its first field is "1"; a helper that went
    // away or an empty reply both give false.
    return reply && !reply->empty() && (*reply)[0] == "1";
}

void HelperProgressView::send(CrashUiMessage type, std::vector<std::string> fields) {
    if (helper_) {
        helper_->send({type, std::move(fields)});
    }
}

void HelperProgressView::setTitle(const std::string& title) {
    send(CrashUiMessage::ProgressTitle, {title});
}

void HelperProgressView::setText(const std::string& text) {
    send(CrashUiMessage::ProgressText, {text});
}

void HelperProgressView::setOverall(int overall) {
    send(CrashUiMessage::ProgressPosition, {std::to_string(overall)});
}

void HelperProgressView::close() {
    send(CrashUiMessage::ProgressClose, {});
}
