#include "crashreport/flow/HandleException.h"

#include "crashreport/capture/EmergencyReserve.h"
#include "crashreport/capture/ExceptObjects.h"
#include "crashreport/capture/FallbackException.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/FreezeWatchdog.h"
#include "crashreport/capture/RaiseRecord.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/capture/ThreadPause.h"
#include "crashreport/flow/ExceptionFilter.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/flow/PendingReport.h"
#include "crashreport/report/LiveStackTracer.h"
#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/system/ProcessLifeThread.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/stack/ThreadStacks.h"
#include "crashreport/toolkit/text/NumberText.h"
#include "crashreport/toolkit/text/QelTypes.h"
#include "fdio/FdTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace {

// What the failing thread hands to the handling thread: one write into the pipe, so that
// requests of several threads never mix.
struct THandlingRequest {
    std::int32_t slot = -1; // the done slot; -1 asks the handling thread to stop
    TThreadId threadId = 0;
    TExceptionKind kind = TExceptionKind::Exception;
    bool canContinue = false;
    std::uint8_t source = 0;
    bool wantsReport = false; // the waiter asked for the bug report
    std::uint32_t value9 = 0;
    std::uint32_t value10 = 0;
    const std::exception_ptr* object = nullptr;
    std::uintptr_t exceptAddr = 0;
    std::uintptr_t stackPointer = 0;
    std::uintptr_t framePointer = 0;
    const void* context = nullptr;
    const std::uintptr_t* throwSite = nullptr;
    std::size_t throwSiteSize = 0;
};
static_assert(sizeof(THandlingRequest) <= PIPE_BUF);
static_assert(std::is_trivially_copyable_v<THandlingRequest>);

// The done event of one request. The waiter and the handling thread each hold a reference;
// the last to let go closes the event, so a waiter that stopped waiting never leaves a
// closed (or reused) descriptor to the handling thread.
// Where a request stands. The waiter's object and context are read only between Taken and
// Copied: a waiter that gives up leaves at once while its request is Queued (the handling
// thread then skips it), and only once they were copied when it is Taken.
enum RequestStage : int { Queued, Taken, Copied, Abandoned };

struct DoneSlot {
    std::atomic<int> references{0};
    std::atomic<int> stage{Queued};
    std::atomic<int> eventFd{-1};
    std::string report; // written by the handling thread, read by a waiter that still waits
    std::atomic<bool> reportWritten{false};
};
constexpr int DoneSlotCount = 64;
std::array<DoneSlot, DoneSlotCount> doneSlots;

int acquireDoneSlot() {
    for (int i = 0; i < DoneSlotCount; ++i) {
        int expected = 0;
        if (doneSlots[i].references.compare_exchange_strong(expected, 2)) {
            const int fd = ::eventfd(0, EFD_CLOEXEC);
            if (fd >= 0) {
                doneSlots[i].eventFd = fd;
                doneSlots[i].stage = Queued;
                return i;
            }
            doneSlots[i].references = 0;
            return -1;
        }
    }
    return -1;
}

void releaseDoneSlot(int slot) {
    DoneSlot& done = doneSlots[slot];
    if (done.references.fetch_sub(1) == 1) {
        ::close(done.eventFd.exchange(-1));
    }
}

std::atomic<int> pipeRead{-1};
std::atomic<int> pipeWrite{-1};
std::atomic<TThreadId> handlingThread{0};
std::atomic<bool> handlingThreadEnded{true};
ProcessLifeThread handlingThreadObject;
std::mutex lifecycleLock;

// Signs of life of the handling thread while it works for a request.
std::atomic<std::uint64_t> heartbeat{0};
std::atomic<int> knownWaits{0};

void beat() {
    heartbeat.fetch_add(1, std::memory_order_relaxed);
}

// A wait that ends by itself, so it counts as a sign of life: the user reading the box, a
// send that has its own time limits.
class KnownWait {
public:
    KnownWait() { ++knownWaits; }
    ~KnownWait() {
        --knownWaits;
        beat();
    }
    KnownWait(const KnownWait&) = delete;
    KnownWait& operator=(const KnownWait&) = delete;
};

// The services the flow was handed when its thread started: the failing threads, which may be
// in a signal handler, read the same here.
std::atomic<TFlowServices*> flowServices{nullptr};

TFlowEnds endsOf(const TFlowServices* services) {
    return services ? services->ends.Get() : TFlowEnds{};
}

std::int64_t giveUpBoundMs() {
    const TFlowServices* services = flowServices.load();
    return services ? services->GiveUpBoundMs() : DefaultGiveUpBound.count();
}

TExceptionFlowActions actionsOf(const TFlowServices& services) {
    TExceptionFlowActions actions = services.actions.Get();
    if (!actions.settingsFor) {
        actions.settingsFor = GetAddressSettings;
    }
    return actions;
}

bool isMainThread() {
    return CurrentThreadId() == MainThreadId();
}

// Tracks the handling thread's beats; true once none came for the bound (and it is not in a
// known wait). Async-signal-safe.
class BeatWatch {
public:
    bool givenUp() {
        const std::uint64_t beats = heartbeat.load();
        const std::int64_t now = MonotonicMs();
        if (beats != lastBeats_ || knownWaits.load() > 0) {
            lastBeats_ = beats;
            lastChange_ = now;
        }
        return now - lastChange_ >= bound_;
    }

private:
    std::int64_t bound_ = giveUpBoundMs();
    std::uint64_t lastBeats_ = heartbeat.load();
    std::int64_t lastChange_ = MonotonicMs();
};

bool eventSignalled(int eventFd) {
    pollfd event{eventFd, POLLIN, 0};
    return ::poll(&event, 1, 0) > 0;
}

// Waits on the event in any context; false when the handling thread stopped beating.
bool waitBlocking(int eventFd) {
    BeatWatch watch;
    for (;;) {
        pollfd event{eventFd, POLLIN, 0};
        const int ready = ::poll(&event, 1, 200);
        if (ready > 0) {
            return true;
        }
        if ((ready < 0 && errno != EINTR) || watch.givenUp()) {
            return false;
        }
    }
}

// The main thread keeps its event loop running while it waits, so that the handlers and
// the pausing that need it can reach it. A quit of the application ends the wait too (and
// goes on ending the outer loops). True when the event came.
bool waitDispatching(int eventFd) {
    QEventLoop loop;
    QSocketNotifier notifier(eventFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] { loop.exit(0); });
    BeatWatch watch;
    QTimer beatCheck;
    QObject::connect(&beatCheck, &QTimer::timeout, &loop, [&] {
        if (watch.givenUp()) {
            loop.exit(1);
        }
    });
    beatCheck.start(200);
    if (!eventSignalled(eventFd)) {
        loop.exec();
    }
    return eventSignalled(eventFd);
}

void signalDone(int slot) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(doneSlots[slot].eventFd, &one, sizeof one);
}

void setHighestPriority(TThreadId thread) {
    ::setpriority(PRIO_PROCESS, thread, -2); // refused without the right to; then normal
}

TExceptionRequest objectRequest(const TFlowServices& services, const THandlingRequest& request) {
    TExceptionRequest made;
    made.kind = request.kind;
    made.canContinue = request.canContinue;
    if (request.object) {
        made.object = *request.object;
    }
    if (!made.object && request.source == SourceSignal) {
        made.object = MakeFallbackException(request.threadId,
                                            {static_cast<int>(request.value9),
                                             static_cast<int>(request.value10), request.exceptAddr,
                                             0, request.stackPointer},
                                            services.fallbackExceptCreator.load());
    }
    made.exceptAddr = request.exceptAddr;
    made.throwSite.assign(request.throwSite, request.throwSite + request.throwSiteSize);
    made.crashedThreadId = request.threadId;
    if (request.context) {
        made.context = RegistersFromSignalContext(request.context);
    }
    made.stackPointer = request.stackPointer;
    made.framePointer = request.framePointer;
    made.source = request.source;
    made.value9 = request.value9;
    made.value10 = request.value10;
    made.services = services.report;
    return made;
}

bool isConsoleProgram() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || !application->inherits("QGuiApplication");
}

// Sends and copies the report once it is complete, when the settings ask for it.
void registerAutomaticActions(TIQEException& exception, const TExceptionFlowActions& actions) {
    static const char key = 0;
    auto once = std::make_shared<std::once_flag>();
    exception.RegisterReportCallback(
        &key,
        [once, actions](bool complete, const std::string& report, TIQEException& target) {
            if (!complete) {
                return;
            }
            std::call_once(*once, [&] {
                if (target.GetAutoSend()) {
                    bool handled = false;
                    CallExceptionHandlers(0, THandlerListKind::Action, ActionSendPressed, handled,
                                          target);
                    if (!handled && actions.sendBugReport) {
                        actions.sendBugReport(target);
                    }
                }
                if (target.GetAutoClip() && actions.copyToClipboard) {
                    actions.copyToClipboard(report);
                }
            });
            target.UnregisterReportCallback(&key);
        },
        true);
}

void finish(TIQEException& exception, const TFlowEnds& ends, bool wait) {
    if (ends.finish) {
        const KnownWait waiting;
        ends.finish(exception, wait);
    }
    ForgetPendingReport(exception);
}

// The end the box did not choose: by AutoClose and AutoRestart on the recent failures. True
// when the process was to end here.
bool decideHowToGoOn(TIQEException& exception, const TFlowServices& services) {
    const TExceptionTimeTable& times = services.exceptionTimes;
    const bool close = times.Within(exception.GetAutoClose()) ||
                       (!exception.CanContinue() && !times.Within(exception.GetAutoRestart()));
    const bool restart = !close && times.Within(exception.GetAutoRestart());
    const TFlowEnds ends = services.ends.Get();
    bool handled = false;
    if (!close && !restart) {
        CallExceptionHandlers(0, THandlerListKind::Action, ActionContinue, handled, exception);
        return false;
    }
    CallExceptionHandlers(0, THandlerListKind::Action, close ? ActionClose : ActionRestart, handled,
                          exception);
    finish(exception, ends, true);
    ends.Leave(exception, restart, CloseExitCode);
    return true;
}

// From the report's start to the end the failure takes; handled when a handler took it.
void reportAndShow(TIQEException& exception, const TFlowServices& services,
                   const TExceptionFlowActions& actions, bool& handled) {
    if (exception.ScreenshotWanted() && actions.takeScreenshot) {
        actions.takeScreenshot(exception);
    }
    beat();
    if (exception.BugReportWanted()) {
        exception.StartReport();
        KeepPendingReport(exception);
    }
    CallExceptionHandlers(0, THandlerListKind::Exception, 0, handled, exception);
    beat();
    exception.SetPhase(3);
    if (!handled) {
        CallExceptionHandlers(0, THandlerListKind::Exception, 0, handled, exception);
    }
    beat();
    if (handled && exception.CanContinue()) {
        ResetFreezeMisses();
        return;
    }
    if (!handled) {
        if (exception.GetAutoSave() || exception.GetAutoSend() || exception.GetAutoClip()) {
            registerAutomaticActions(exception, actions);
        }
        if (!(isConsoleProgram() && exception.ShowSetting() == 4)) {
            const KnownWait waiting;
            exception.Show();
        }
    }
    const bool boxChose =
        exception.CanContinue() && exception.ShowSetting() != 4 && !isConsoleProgram();
    if ((handled || !boxChose) && decideHowToGoOn(exception, services)) {
        return;
    }
    if (!handled) {
        finish(exception, services.ends.Get(), false);
    }
    ResetFreezeMisses();
}

void processRequest(TFlowServices& services, const THandlingRequest& request,
                    TExceptionRequest made, std::string* reportOut) {
    beat();
    DeleteReportTempFolder();
    const TExceptionFlowActions actions = actionsOf(services);
    if (actions.prepareWindows && request.kind != TExceptionKind::HiddenException) {
        actions.prepareWindows();
    }
    const std::shared_ptr<TIQESettings> settings = actions.settingsFor(request.exceptAddr);
    const std::shared_ptr<TIQEException> exception =
        TIQEException::Create(*settings, std::move(made));
    ApplyExceptionFilter(*exception);
    exception->SetPhase(1);
    beat();
    if (request.kind == TExceptionKind::HiddenException) {
        // Whatever its handlers say, a hidden exception goes on to whoever catches it.
        bool handled = true;
        CallExceptionHandlers(0, THandlerListKind::Hidden, 0, handled, *exception);
        return;
    }
    bool handled = false;
    services.exceptionTimes.Record(UtcSeconds());
    CallExceptionHandlers(0, THandlerListKind::Exception, 0, handled, *exception);
    exception->SetPhase(2);
    beat();
    if (handled) {
        return;
    }
    const bool pause = request.kind != TExceptionKind::Freeze && exception->GetPauseThreads();
    if (pause) {
        PauseOtherThreads(true, request.threadId);
    }
    try {
        reportAndShow(*exception, services, actions, handled);
        if (reportOut && exception->BugReportWanted()) {
            *reportOut = exception->BugReport(true);
        }
    } catch (...) {
        // A failure of the handling itself ends this handling, never the program.
    }
    ForgetPendingReport(*exception);
    if (pause) {
        PauseOtherThreads(false, request.threadId);
    }
}

void processSafely(TFlowServices& services, const THandlingRequest& request,
                   std::atomic<int>& stage, std::string* reportOut) {
    try {
        TExceptionRequest made = objectRequest(services, request);
        stage = Copied;
        processRequest(services, request, std::move(made), reportOut);
    } catch (...) {
    }
    stage = Copied;
}

// The debug maps are read when the first failure comes, by a few threads side by side with
// its report, which waits only for the maps it uses; until then they take no memory.
constexpr int MapReaders = 3;
std::mutex mapReaderLock;
std::condition_variable_any requestCame;
std::atomic<bool> requestSeen{false};
std::jthread mapReader;

void readMaps(std::stop_token stop) {
    BeginReporterThread();
    {
        std::unique_lock guard(mapReaderLock);
        requestCame.wait(guard, stop, [] { return requestSeen.load(); });
    }
    if (!stop.stop_requested()) {
        WarmDebugMaps(stop, MapReaders);
    }
}

void noteRequest() {
    if (!requestSeen.exchange(true)) {
        const std::lock_guard guard(mapReaderLock);
        requestCame.notify_all();
    }
}

void handlingThreadBody(int readFd, TFlowServices& services) {
    const TThreadId self = CurrentThreadId();
    handlingThread = self;
    BeginReporterThread();
    setHighestPriority(self);
    for (;;) {
        THandlingRequest request;
        if (!ReadAll(readFd, &request, sizeof request) || request.slot < 0 ||
            request.slot >= DoneSlotCount) {
            break;
        }
        noteRequest();
        DoneSlot& done = doneSlots[request.slot];
        int queued = Queued;
        if (done.stage.compare_exchange_strong(queued, Taken)) {
            done.report.clear();
            done.reportWritten = false;
            processSafely(services, request, done.stage,
                          request.wantsReport ? &done.report : nullptr);
            done.reportWritten.store(true, std::memory_order_release);
        }
        signalDone(request.slot);
        releaseDoneSlot(request.slot);
    }
    handlingThreadEnded = true;
}

// Fills a missing stack and frame pointer from here, and takes both from the context when
// it was made at the exception address.
void correctPointers(THandlingRequest& request, const void* context) {
    if (request.stackPointer == 0) {
        request.stackPointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }
    if (request.framePointer == 0) {
        request.framePointer = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }
    if (context) {
        const TThreadRegisters registers = RegistersFromSignalContext(context);
        const std::uintptr_t instruction = registers.InstructionPointer();
        if (instruction <= request.exceptAddr && request.exceptAddr - instruction <= 4) {
            request.stackPointer = registers.StackPointer();
            request.framePointer = registers.values[TThreadRegisters::Rbp];
        }
    }
}

// Hands the request over and waits until it is done, or until the handling thread gave no
// sign of life for the bound. A request that cannot be handed over is not handled.
void handOver(const THandlingRequest& prepared, bool signalContext, std::string* bugReportOut) {
    const int slot = acquireDoneSlot();
    if (slot < 0) {
        return;
    }
    THandlingRequest request = prepared;
    request.slot = slot;
    const int writeFd = pipeWrite.load();
    if (writeFd < 0 || !WriteAll(writeFd, &request, sizeof request)) {
        releaseDoneSlot(slot); // the handling thread never saw it
        releaseDoneSlot(slot);
        return;
    }
    const int eventFd = doneSlots[slot].eventFd;
    const bool done = !signalContext && isMainThread() && QCoreApplication::instance()
                          ? waitDispatching(eventFd)
                          : waitBlocking(eventFd);
    if (!done && !signalContext) {
        // A failing thread in a signal handler never leaves its frame; this one may.
        int queued = Queued;
        if (!doneSlots[slot].stage.compare_exchange_strong(queued, Abandoned)) {
            while (doneSlots[slot].stage.load() == Taken) {
                ::usleep(1000);
            }
        }
    }
    if (done && bugReportOut && !signalContext) {
        if (doneSlots[slot].reportWritten.load(std::memory_order_acquire)) {
            *bugReportOut = doneSlots[slot].report;
        }
    }
    releaseDoneSlot(slot);
}

const std::string handledMarker(1, '\0');

// The QelException an exception object is, or nullptr; it lives as long as the object does.
QelException* ownException(const std::exception_ptr& object) {
    if (!InheritsFromName(object, "QelException")) {
        return nullptr;
    }
    try {
        std::rethrow_exception(object);
    } catch (QelException& exception) {
        return &exception;
    } catch (...) {
    }
    return nullptr;
}

// A handled exception is not reported as hidden again: its message becomes one NUL.
void markExceptionHandled(const std::exception_ptr& object) {
    if (QelException* exception = ownException(object)) {
        exception->setMessage(handledMarker);
    }
}

bool markedHandled(const std::exception_ptr& object) {
    const QelException* exception = ownException(object);
    return exception && exception->message() == handledMarker;
}

// Set while the thread reports a hidden exception: its own throws meanwhile are not reported.
thread_local bool reportingHidden = false;

class WatchdogPause {
public:
    WatchdogPause() { PauseFreezeWatchdog(true); }
    ~WatchdogPause() { PauseFreezeWatchdog(false); }
    WatchdogPause(const WatchdogPause&) = delete;
    WatchdogPause& operator=(const WatchdogPause&) = delete;
};

void handle(TExceptionKind kind, std::exception_ptr exceptObject, std::uintptr_t exceptAddr,
            bool canContinue, std::uintptr_t stackPointer, std::uintptr_t framePointer,
            const void* context, std::uint8_t source, std::uint32_t value9, std::uint32_t value10,
            std::string* bugReportOut) {
    const bool signalContext = context != nullptr;
    // A hidden exception is still on its way: the throw's record stays for its catch.
    const bool inFlight = kind == TExceptionKind::HiddenException;
    ReleaseEmergencyReserve();
    std::exception_ptr object = std::move(exceptObject);
    std::vector<std::uintptr_t> throwSite;
    if (!signalContext) {
        TRaisedException raised = GetRaisedException(std::move(object), exceptAddr);
        object = std::move(raised.object);
        exceptAddr = raised.address;
        throwSite = std::move(raised.throwSite);
        if (InheritsFromName(object, "EAbort")) {
            if (!inFlight) {
                ClearRaiseRecord();
            }
            const TFlowEnds ends = endsOf(flowServices.load());
            if (!canContinue && ends.endProcess) {
                ends.endProcess(CloseExitCode);
            }
            MakeEmergencyReserve();
            return;
        }
    }
    THandlingRequest request;
    request.threadId = CurrentThreadId();
    request.kind = kind;
    request.canContinue = canContinue;
    request.source = source;
    request.value9 = value9;
    request.value10 = value10;
    request.wantsReport = bugReportOut != nullptr && !signalContext;
    request.object = object ? &object : nullptr;
    request.exceptAddr = exceptAddr;
    request.stackPointer = stackPointer;
    request.framePointer = framePointer;
    request.context = context;
    request.throwSite = throwSite.data();
    request.throwSiteSize = throwSite.size();
    correctPointers(request, context);
    {
        const WatchdogPause watchdogPaused;
        handOver(request, signalContext, bugReportOut);
    }
    if (!signalContext && !inFlight) {
        ClearRaiseRecord();
        if (HasExceptionHandlers(THandlerListKind::Hidden)) {
            markExceptionHandled(object);
        }
    }
    MakeEmergencyReserve();
}

} // namespace

std::int32_t HandleException(TExceptionKind kind, std::exception_ptr exceptObject,
                             std::uintptr_t exceptAddr, bool canContinue,
                             std::uintptr_t stackPointer, std::uintptr_t framePointer,
                             const void* context, std::uint8_t source, std::uint32_t value9,
                             std::uint32_t value10, std::string* bugReportOut) {
    const THiddenFrames ownFrames(__builtin_frame_address(0));
    const TThreadId self = CurrentThreadId();
    if (self == handlingThread.load() || (isMainThread() && MainThreadRunsHandlers())) {
        return 0;
    }
    if (context) {
        handle(kind, nullptr, exceptAddr, canContinue, stackPointer, framePointer, context, source,
               value9, value10, nullptr);
        return 0;
    }
    try {
        handle(kind, std::move(exceptObject), exceptAddr, canContinue, stackPointer, framePointer,
               context, source, value9, value10, bugReportOut);
    } catch (...) {
    }
    return 0;
}

bool HiddenExceptionsWanted() {
    return HasExceptionHandlers(THandlerListKind::Hidden) && !reportingHidden &&
           pipeWrite.load(std::memory_order_relaxed) >= 0 && !IsReporterThread();
}

void ReportHiddenException(const std::exception_ptr& object, std::uintptr_t address) {
    reportingHidden = true;
    if (!markedHandled(object)) {
        HandleException(TExceptionKind::HiddenException, object, address, true, 0, 0, nullptr,
                        SourceRaise, 0, 0, nullptr);
    }
    reportingHidden = false;
}

bool StartHandleExceptionThread(TFlowServices& services) {
    const std::lock_guard guard(lifecycleLock);
    if (handlingThreadObject.joinable()) {
        return true;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    pipeRead = fds[0];
    pipeWrite = fds[1];
    handlingThreadEnded = false;
    requestSeen = false;
    flowServices = &services;
    LayFailureRoad({HandleException, HiddenExceptionsWanted, ReportHiddenException, ReportPending,
                    SavePendingReport});
    try {
        handlingThreadObject = StartReporterThread(
            [&] { return std::thread(handlingThreadBody, fds[0], std::ref(services)); });
    } catch (const std::system_error&) {
        ::close(pipeWrite.exchange(-1));
        ::close(pipeRead.exchange(-1));
        handlingThreadEnded = true;
        return false;
    }
    try {
        mapReader = StartReporterThread([] { return std::jthread(readMaps); });
    } catch (const std::system_error&) {
        // Then a report reads the maps it needs itself.
    }
    return true;
}

void StopHandleExceptionThread() {
    const std::lock_guard guard(lifecycleLock);
    if (!handlingThreadObject.joinable()) {
        return;
    }
    const TThreadId thread = handlingThread.load();
    const int writeFd = pipeWrite.exchange(-1);
    const THandlingRequest stop{};
    WriteAll(writeFd, &stop, sizeof stop);
    ::close(writeFd);
    const std::int64_t deadline = MonotonicMs() + 550;
    while (!handlingThreadEnded && MonotonicMs() < deadline) {
        ::usleep(1000);
    }
    // A thread still busy with a handling cannot be ended from outside: it is left to the end
    // of the process, with its pipe.
    if (handlingThreadEnded) {
        handlingThreadObject.join();
        ::close(pipeRead.exchange(-1));
        mapReader = {};
        flowServices = nullptr;
    } else {
        handlingThreadObject.detach();
        pipeRead = -1;
    }
    handlingThread = 0;
    if (thread != 0) {
        SetThreadInfo(thread, {}, "", {});
    }
}

void TFlowEnds::Leave(TIQEException& exception, bool restartWanted, int exitCode) const {
    if (restartWanted && restart) {
        restart(exception);
    }
    if (endProcess) {
        endProcess(exitCode);
    }
}
