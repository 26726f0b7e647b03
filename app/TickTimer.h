#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <functional>

class QTimer;

// Runs the editor's periodic tick every millisecond while the user works with the program or a
// job is due. Once nothing has been due for a while and no input came, it waits
// `idleIntervalMs` between ticks, so an idle editor does not wake the processor a thousand times
// a second; the next input, queued call or socket message brings the 1 ms pace back before it is
// handled.
class TickTimer : public QObject {
public:
    static constexpr int busyIntervalMs = 1;
    static constexpr int idleIntervalMs = 20;
    static constexpr std::int64_t quietBeforeIdleMs = 250;

    TickTimer(std::function<void()> tick, std::function<bool()> nothingDue, QObject* parent);

    void start();
    int intervalMs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTimeout();
    void setPace(int intervalMs);

    QTimer* timer_;
    std::function<void()> tick_;
    std::function<bool()> nothingDue_;
    QElapsedTimer sinceInput_;
};
