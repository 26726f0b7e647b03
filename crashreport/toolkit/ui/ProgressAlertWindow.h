#pragma once

#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The "Please wait..." window: caption, optional 32 × 32 icon, the current area's text and
// the overall bar. The user cannot close it. Usable as a view from any thread: calls from
// other threads are queued to the window's thread; show waits until that thread has run it.
class ProgressAlertWindow : public QWidget, public ProgressAlertView {
    Q_OBJECT
public:
    explicit ProgressAlertWindow(QWidget* owner = nullptr);
    // The X11 window of another process that the alert stands over.
    void setForeignOwner(quintptr window) { foreignOwner_ = window; }

    bool show(const std::string& title, const std::vector<std::string>& texts, bool centred,
              const std::string& icon) override;
    void setTitle(const std::string& title) override;
    void setText(const std::string& text) override;
    void setOverall(int overall) override;
    void processMessages() override;
    void close() override;

    QString text() const;
    int overallShown() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool onOwnThread() const;
    bool showHere(const std::string& title, const std::vector<std::string>& texts, bool centred,
                  const std::string& icon);
    void closeHere();
    void layOut(const std::vector<std::string>& texts, bool withIcon);
    void place(bool centred);

    QWidget* owner_;
    QLabel* icon_;
    QLabel* text_;
    QProgressBar* bar_;
    quintptr foreignOwner_ = 0;
    bool shown_ = false;
    bool closing_ = false;
};

// The width a window needs for the caption to show whole in its title bar.
int TitleRoomWidth(const QString& title);

// The icon's pixels blended over the button face, or a null image for data of another size.
QImage ProgressIconImage(const std::string& icon, QColor face);
