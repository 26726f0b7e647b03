#include "app/TickTimer.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <algorithm>
#include <limits>

TickTimer::TickTimer(std::function<void()> tick, DueTime nextDue, std::function<std::int64_t()> now,
                     QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), tick_(std::move(tick)),
      nextDue_(std::move(nextDue)), now_(std::move(now)) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TickTimer::onTimeout);
}

// Before the loop waits, and as each pass of a loop that does not wait (processEvents) begins.
void TickTimer::start() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TickTimer::arm);
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TickTimer::arm);
    arm();
}

std::optional<std::int64_t> TickTimer::armedFor() const {
    return armedFor_;
}

void TickTimer::onTimeout() {
    armedFor_.reset();
    tick_();
    arm();
}

// An armed timer is not put off: restarted at every pass of a busy loop it would never fire. One
// armed too early only costs a tick that finds nothing due and arms again. Only when the clock
// has passed the armed time while the timer still waits (the clock jumped) is it brought forward.
void TickTimer::arm() {
    const std::int64_t now = now_();
    const std::optional<std::int64_t> due = nextDue_(now);
    if (!due) {
        timer_->stop();
        armedFor_.reset();
        return;
    }
    const std::int64_t target = std::max(*due, now + shortestWaitMs);
    const bool clockOvertook =
        armedFor_ && now >= *armedFor_ && timer_->remainingTime() > int(shortestWaitMs);
    if (armedFor_ && *armedFor_ <= target && timer_->isActive() && !clockOvertook) {
        return;
    }
    armedFor_ = target;
    timer_->start(int(std::min<std::int64_t>(target - now, std::numeric_limits<int>::max())));
}
