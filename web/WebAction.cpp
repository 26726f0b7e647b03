/*
 * Keeps the caller responsive while web requests run. runWebAction starts a worker with a
 * deadlined client. On the application thread it spins a local event loop that excludes user input
 * until the worker queues quit; otherwise it just joins.
 */
#include "web/WebAction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <thread>

namespace {

constexpr std::chrono::milliseconds defaultLimit{30000};

std::chrono::milliseconds& limitSetting() {
    static std::chrono::milliseconds limit = defaultLimit;
    return limit;
}

int& waitingActions() {
    static int count = 0;
    return count;
}

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

std::chrono::milliseconds webActionLimit() {
    return limitSetting();
}

void setWebActionLimit(std::chrono::milliseconds limit) {
    // A zero or negative limit falls back to the 30 s default.
    limitSetting() = limit.count() > 0 ? limit : defaultLimit;
}

bool webActionWaiting() {
    return waitingActions() > 0;
}

HttpReply runWebAction(const std::function<HttpReply(HttpClient&)>& requests) {
    const auto deadline = std::chrono::steady_clock::now() + webActionLimit();
    HttpReply reply;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            HttpClient client;
            client.setDeadline(deadline);
            reply = requests(client);
        } catch (...) {
            failure = std::current_exception();
        }
        // The queued quit is delivered once exec runs, even if the worker finishes before the loop
        // starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (onApplicationThread()) {
        // This plain int is touched only on the application thread, which is why it needs no lock.
        ++waitingActions();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --waitingActions();
    }
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return reply;
}
