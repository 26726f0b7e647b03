#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

// Runs the editor's periodic tick when its next step is due instead of every millisecond, so an
// idle editor does not wake the processor a thousand times a second. Whenever the event loop is
// about to wait or wakes up, and after every tick, the timer is armed for the time `nextDue`
// gives; an event that sets a job up for the tick is always followed by that re-arming, so the
// job runs within a millisecond of its due time, as it would on a 1 ms timer.
class TickTimer : public QObject {
public:
    // The shortest wait: a tick that has work at once runs after a millisecond, as on a 1 ms
    // timer, so a step that stays due can never make the timer spin.
    static constexpr std::int64_t shortestWaitMs = 1;

    using DueTime = std::function<std::optional<std::int64_t>(std::int64_t now)>;

    // `nextDue`: the clock time from which the tick has work, none while it cannot run; `now`
    // reads the same clock.
    TickTimer(std::function<void()> tick, DueTime nextDue, std::function<std::int64_t()> now,
              QObject* parent);

    void start();
    // The clock time the timer is armed for; none while it is not armed.
    std::optional<std::int64_t> armedFor() const;

private:
    void onTimeout();
    void arm();

    QTimer* timer_;
    std::function<void()> tick_;
    DueTime nextDue_;
    std::function<std::int64_t()> now_;
    std::optional<std::int64_t> armedFor_;
};
