#pragma once

#include "crashreport/toolkit/forms/ExceptionBoxContent.h"
#include "crashreport/toolkit/forms/ReportTabs.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BoxPushButton;
class QLabel;
class QTimer;
class ReportDetailsPane;

// What the exception box asks of the process that failed. The actions run there; the box
// learns their outcome through ExceptionBox::actionDone.
class ExceptionBoxSession {
public:
    virtual ~ExceptionBoxSession() = default;
    virtual void requestAction(int code) = 0;
    virtual void ideJump(const std::string& line) = 0;
    // Monotonic milliseconds for the countdown.
    virtual std::int64_t nowMs() const;
};

// The window shown after a failure: the big icon, the message, the buttons and, on request,
// the bug report in tabs. It closes only through an action (or closeWithoutAction).
class ExceptionBox : public QDialog {
    Q_OBJECT
public:
    ExceptionBox(const ExceptionBoxContent& content, ExceptionBoxSession& session,
                 QWidget* parent = nullptr);
    ~ExceptionBox() override;

    // The report as it stands: the text for copy and print, the parts for the details pane.
    void setReport(const std::string& text, const std::vector<ReportSection>& sections);
    // The failing process ran the action (proceed: no handler cancelled it).
    void actionDone(int code, bool proceed);
    // Shows the report as the show button does.
    void requestDetails();
    void closeWithoutAction();
    // Out of the topmost order, so that another program's window can come over it; the box
    // stays where it stands.
    void leaveTopmost();

    bool detailsRequested() const { return detailsRequested_; }
    const ExceptionBoxContent& content() const { return content_; }
    BoxPushButton* button(BoxButton which) const { return buttons_[std::size_t(which)]; }
    ReportDetailsPane* detailsPane() const { return details_; }
    QLabel* messageLabel() const { return message_; }
    bool countdownRunning() const;
    // One tick of the countdown, as its timer gives them.
    void tickCountdown();
    // The action that Esc and the title bar's close box stand for.
    int closeAction() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createButtons();
    void layOut();
    int placeBelowText(int width, int extraHeight);
    int layOutButtons(int top, int width);
    void placeOnScreen();
    void clicked(BoxButton which);
    void flash(BoxButton which);
    void runAction(int code);
    void deferEnd(int code);
    void stopCountdown();
    void copyToClipboard();
    void finish();

    ExceptionBoxContent content_;
    ExceptionBoxSession& session_;
    std::array<BoxPushButton*, BoxButtonCount> buttons_{};
    QLabel* icon_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* credit_ = nullptr;
    ReportDetailsPane* details_ = nullptr;
    QTimer* countdown_ = nullptr;
    std::int64_t countdownStart_ = 0;
    std::optional<std::int64_t> lastFlashMs_;
    int paneTop_ = 0;
    int pendingAction_ = -1;
    int deferredEnd_ = -1; // continue, restart or close asked for during pendingAction_
    bool detailsRequested_ = false;
    bool finished_ = false;
    std::string reportText_;
};

// The box's credit line.
inline constexpr const char* ExceptionBoxCreditText = "Tamberly 3000 crash reporter";
