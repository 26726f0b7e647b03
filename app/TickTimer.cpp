#include "app/TickTimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

// Events that come by themselves while the editor sits idle (timers, and the repaints and
// relayouts of the tick's own once-a-second texts); anything else may bring work.
bool comesWhileIdle(QEvent::Type type) {
    switch (type) {
    case QEvent::Timer:
    case QEvent::ZeroTimerEvent:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
        return true;
    default:
        return false;
    }
}

} // namespace

TickTimer::TickTimer(std::function<void()> tick, std::function<bool()> nothingDue, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), tick_(std::move(tick)),
      nothingDue_(std::move(nothingDue)) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(busyIntervalMs);
    connect(timer_, &QTimer::timeout, this, &TickTimer::onTimeout);
}

void TickTimer::start() {
    sinceInput_.start();
    qApp->installEventFilter(this);
    timer_->start();
}

int TickTimer::intervalMs() const {
    return timer_->interval();
}

bool TickTimer::eventFilter(QObject*, QEvent* event) {
    if (!comesWhileIdle(event->type())) {
        sinceInput_.start();
        setPace(busyIntervalMs);
    }
    return false;
}

void TickTimer::onTimeout() {
    tick_();
    if (sinceInput_.elapsed() >= quietBeforeIdleMs && nothingDue_()) {
        setPace(idleIntervalMs);
    } else {
        setPace(busyIntervalMs);
    }
}

// Changing the interval restarts the timer, so it is only set when the pace changes.
void TickTimer::setPace(int intervalMs) {
    if (timer_->interval() != intervalMs) {
        timer_->setInterval(intervalMs);
    }
}
