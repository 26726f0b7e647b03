/*
 * Holds one exception's bug report: header fields, named sections, and the slow parts that fill
 * them. These parts are thread stacks, registers, a stack dump, disassembly and plugin output.
 * StartReport, reached through Create or ensureReport, lists the threads and queues one step per
 * slow part, then runs the steps on a worker thread or in place. Each finished step is written by
 * WriteCallstackCrc, which counts pendingParts_ down and calls completeReport at zero to add three
 * callstack CRCs. BugReport composes and caches the text. Registered callbacks hear of changes,
 * and Hold/Release and the notice gate merge several changes into one notice. The destructor
 * coordinates with the calculation and send threads.
 */
#include "crashreport/report/QEException.h"

#include "crashreport/capture/ExceptObjects.h"
#include "crashreport/capture/FaultHooks.h"
#include "crashreport/capture/ThreadNames.h"
#include "crashreport/report/BugReportHeader.h"
#include "crashreport/report/BugReportPlugins.h"
#include "crashreport/report/ExceptionAssistantLink.h"
#include "crashreport/report/ReportSections.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/system/SystemFiles.h"
#include "crashreport/toolkit/files/QelZip.h"
#include "crashreport/toolkit/maps/MapFile.h"
#include "crashreport/toolkit/pictures/Screenshot.h"
#include "crashreport/toolkit/stack/ThreadMsgHandlers.h"
#include "crashreport/toolkit/text/NumberText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

// Placeholder that each queued section shows until its step writes the result.
const char* const PendingSectionText = ">> will be calculated soon";

namespace {

const char* const notAccessibleText = ">> stack not accessible";

// A function-local static, so the lock exists on first use. It is shared by the callback lists of
// every exception.
std::mutex& callbackLock() {
    static std::mutex lock;
    return lock;
}

// State letter and nice value of one of our threads; false when it cannot be read.
bool readThreadState(TThreadId thread, char& state, int& nice) {
    const std::string stateField = StatField(
        StatFields(ReadFirstLine("/proc/self/task/" + std::to_string(thread) + "/stat")), 3);
    if (stateField.empty()) {
        return false;
    }
    state = stateField[0];
    // getpriority may legitimately return -1, so errno is cleared first and checked afterwards. On
    // failure the nice value is shown as 0.
    errno = 0;
    nice = getpriority(PRIO_PROCESS, thread);
    if (errno != 0) {
        nice = 0;
    }
    return true;
}

std::string threadSectionName(TThreadId thread, const std::string& title) {
    std::string name = title + ":";
    char state = 0;
    int nice = 0;
    if (readThreadState(thread, state, nice)) {
        // Both the stopped state and the tracing-stop state are reported as suspended.
        if (state == 'T' || state == 't') {
            name += " <suspended>";
        }
        // Only a non-default priority is noted, e.g. nice 5 adds " <priority:5>".
        if (nice != 0) {
            name += " <priority:" + std::to_string(nice) + ">";
        }
    }
    return name;
}

std::shared_ptr<ProgressAlert> newProgressAlert(const TIQESettings& settings,
                                                const TReportServices& services) {
    auto view = services.MakeProgressView();
    if (!view) {
        return nullptr;
    }
    return std::make_shared<ProgressAlert>(settings.GetPlWaitTitle(), "", std::move(view));
}

std::uint32_t crcOfFrames(std::uint32_t crc, const std::vector<std::uint32_t>& frames) {
    for (const std::uint32_t frame : frames) {
        // The bytes go in low byte first, so the CRC does not depend on the host's byte order.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(frame), static_cast<unsigned char>(frame >> 8),
            static_cast<unsigned char>(frame >> 16), static_cast<unsigned char>(frame >> 24)};
        crc = UpdateCrc32(crc, bytes, 4);
    }
    return crc;
}

std::string crcText(std::uint32_t crc) {
    return CardToHexFill(crc, 8, '0');
}

} // namespace

TLocalTime LocalTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0. The milliseconds come from nanoseconds, e.g.
    // 123456789 ns gives 123.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

void TIQEException::Show() {
    if (const TExceptionShowHandler handler = ReportServices().showException.Get()) {
        handler(*this);
    }
}

std::string ReportThreadTitle(TThreadId thread) {
    const std::string title = GetThreadName(thread, false);
    // When the main thread's title begins with "thread $", it is reported as "main thread"
    // instead.
    if (thread == MainThreadId() && title.rfind("thread $", 0) == 0) {
        return "main thread";
    }
    return title;
}

// Shared through a shared_ptr with the calculation thread, so it outlives the exception object.
// StartReport sets started, runCalculation records runner, and done is set and signalled under
// lock when the calculation ends.
struct TIQEException::CalcState {
    std::mutex lock;
    std::condition_variable doneSignal;
    bool started = false;
    bool done = false;
    std::thread::id runner;
};

TIQEException::TIQEException(const TIQESettings& settings, TExceptionRequest request)
    : TIQESettings(settings, PrivateCopy{}), request_(std::move(request)), phase_(request_.phase),
      canContinue_(request_.canContinue),
      crashedThread_(request_.crashedThreadId ? request_.crashedThreadId : CurrentThreadId()),
      // Without a failing context the stack is read from this frame up: its callers'.
      stackPointer_(request_.stackPointer
                        ? request_.stackPointer
                        : reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))),
      framePointer_(request_.framePointer
                        ? request_.framePointer
                        : reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))),
      time_(request_.time ? *request_.time : LocalTimeNow()), calc_(std::make_shared<CalcState>()),
      progress_(newProgressAlert(*this, ReportServices())),
      noticeGate_([this] { reportChanged(); }) {
    // A class name or message given in the request wins. Otherwise it is read from the exception
    // object, and it is left empty when there is neither.
    className_ = !request_.className.empty() ? request_.className
                 : request_.object           ? GetClassName(request_.object)
                                             : std::string();
    message_ = !request_.message.empty() ? request_.message
               : request_.object         ? GetExceptMessage(request_.object)
                                         : std::string();
}

// The fields and report are started only after the object is owned by a shared_ptr, because
// ownedList and the calculation call self(), which needs shared_from_this.
std::shared_ptr<TIQEException> TIQEException::Create(const TIQESettings& settings,
                                                     TExceptionRequest request) {
    const bool atOnce = request.calculateAtOnce;
    std::shared_ptr<TIQEException> exception(new TIQEException(settings, std::move(request)));
    if (atOnce) {
        exception->Fields();
        exception->StartReport();
    }
    return exception;
}

const TReportServices& TIQEException::ReportServices() const {
    // A static empty set of services stands in when the request carries none.
    static const TReportServices none;
    return request_.services ? *request_.services : none;
}

TIQEException::~TIQEException() {
    // Set first so that the calculation loop and WriteCallstackCrc stop touching the object.
    aborting_ = true;
    if (sendThread_.joinable()) {
        // The send holds the object, so it is ending here or has ended.
        if (sendThread_.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself, so when the destructor runs on the send thread that
            // thread is detached.
            sendThread_.detach();
        } else {
            sendThread_.join();
        }
    }
    if (!calcThread_.joinable()) {
        return;
    }
    if (calcThread_.get_id() == std::this_thread::get_id()) {
        calcThread_.detach();
        return;
    }
    // The calculation holds the object only during a step, so it is between steps now and
    // ends at its next look; should it not, it is left to end on its own.
    std::unique_lock guard(calc_->lock);
    // Waits up to 5 seconds for the calculation to report done, then joins it. Otherwise the
    // thread is detached.
    if (calc_->doneSignal.wait_for(guard, std::chrono::seconds(5), [&] { return calc_->done; })) {
        guard.unlock();
        calcThread_.join();
    } else {
        guard.unlock();
        calcThread_.detach();
    }
}

std::shared_ptr<TIQESettings> TIQEException::ModuleSettings() const {
    return GetAddressSettings(request_.exceptAddr);
}

std::shared_ptr<TIQEException> TIQEException::self() {
    return std::static_pointer_cast<TIQEException>(shared_from_this());
}

INVBitmap TIQEException::Screenshot() const {
    const std::lock_guard guard(screenshotLock_);
    return screenshot_;
}

void TIQEException::SetScreenshot(INVBitmap screenshot) {
    const std::lock_guard guard(screenshotLock_);
    screenshot_ = std::move(screenshot);
}

std::shared_ptr<AssistantException> TIQEException::AssistantExceptionLink() {
    return std::make_shared<ExceptionAssistantLink>(self());
}

void TIQEException::SetPhase(std::uint8_t phase) {
    // Once the report is complete, phase 3 is raised to 4, as completeReport does.
    phase_ = phase == 3 && reportComplete_ ? 4 : phase;
}

std::uint32_t TIQEException::CallstackCrc(int index) const {
    // Index 0 is the crashed thread's CRC, 1 the counted threads' CRC and 2 all threads' CRC. The
    // result is 0 for other indices or before completion.
    return index >= 0 && index < 3 && reportComplete_ ? crcs_[index] : 0;
}

// The list is created lazily under listsLock_. It refers back to this object through a weak
// pointer, so the list does not keep the exception alive.
std::shared_ptr<TIQEFields> TIQEException::ownedList(std::shared_ptr<TIQEFields>& list) {
    const std::lock_guard guard(listsLock_);
    if (!list) {
        list = NewFields();
        list->SetOwners(std::weak_ptr<IQEFieldsOwner>(self()), {});
    }
    return list;
}

std::shared_ptr<TIQEFields> TIQEException::HeaderList() {
    return ownedList(fields_);
}

std::shared_ptr<TIQEFields> TIQEException::Fields() {
    // The exchange makes sure the header is written only once, even when several threads call at
    // the same time.
    if (!headerStarted_.exchange(true)) {
        WriteBugReportHeader(*this);
    }
    return HeaderList();
}

void TIQEException::MarkTypedSection(const std::string& name) {
    const std::lock_guard guard(typedLock_);
    // Duplicate names are ignored.
    if (std::find(typedSections_.begin(), typedSections_.end(), name) == typedSections_.end()) {
        typedSections_.push_back(name);
    }
}

bool TIQEException::IsTypedSection(const std::string& name) const {
    const std::lock_guard guard(typedLock_);
    return std::find(typedSections_.begin(), typedSections_.end(), name) != typedSections_.end();
}

std::shared_ptr<TIQEFields> TIQEException::Sections() {
    return ownedList(sections_);
}

void TIQEException::StartReport() {
    // Returns early when no bug report is wanted, when sections already exist, or when a report
    // was already started.
    if (!bugReportWanted_ || Sections()->ItemCount() > 0 || reportStarted_.exchange(true)) {
        return;
    }
    {
        // started is set under the lock, so waitForCalculation waits only once a calculation that
        // will signal done is coming.
        const std::lock_guard guard(calc_->lock);
        calc_->started = true;
    }
    // Hold and Release turn the many section writes below into at most one notice.
    Hold();
    listThreads();
    addPendingSections();
    Release();
    // Runs after the steps are queued, so the alert gets one area per step.
    setUpProgressAreas();
    // With no steps queued, the report is complete at once.
    if (pendingParts_ == 0) {
        completeReport(); // nothing slow to wait for
    }
    if (request_.calculateAtOnce) {
        calculateHere();
    } else {
        startCalculation();
    }
}

void TIQEException::listThreads() {
    const auto tracer = ReportServices().StackTracer();
    // The crashed thread is always listed first, so when it is present threads_.front() is that
    // thread.
    std::vector<TThreadId> ids{crashedThread_};
    if (GetListThreads()) {
        for (const TThreadId id : EnumProcessThreads()) {
            if (id != crashedThread_) {
                ids.push_back(id);
            }
        }
    }
    const std::lock_guard guard(threadsLock_);
    for (const TThreadId id : ids) {
        const std::string title = ReportThreadTitle(id);
        // Threads without a title are left out of the report.
        if (title.empty()) {
            continue;
        }
        Thread thread{id, threadSectionName(id, title), id == crashedThread_, {}};
        std::string text = notAccessibleText;
        if (thread.crashed) {
            text += ", exception location: \r\n" + tracer->LocationText(request_.exceptAddr);
        }
        Sections()->SetContent(thread.section, text);
        threads_.push_back(std::move(thread));
    }
}

// Steps are queued in this order: crashed stack, registers, stack dump, disassembly, plugins,
// other stacks. pendingParts_ is the step count; for example, a crashed thread, two others,
// registers and one plugin make 5.
void TIQEException::addPendingSections() {
    const std::lock_guard guard(threadsLock_);
    const auto pending = [&](const std::string& name, Step step, std::size_t index = 0) {
        Sections()->SetContent(name, PendingSectionText);
        steps_.push_back({step, index});
    };
    // The crashed thread is missing when its title was empty.
    const bool crashedListed = !threads_.empty() && threads_.front().crashed;
    if (crashedListed) {
        steps_.push_back({Step::CrashedStack});
    }
    for (const TBugReportPlugin& plugin : ListedBugReportPlugins(GetString("Plugins"), true)) {
        pluginSections_.push_back(plugin.name);
    }
    for (std::size_t i = 0; i < pluginSections_.size(); ++i) {
        Sections()->SetContent(pluginSections_[i], PendingSectionText);
    }
    if (GetCpuRegs() && Context()) {
        pending("cpu registers", Step::Registers);
    }
    if (GetStackDump() && Context()) {
        pending("stack dump", Step::StackDump);
    }
    if (GetShowDisAsm() && ReportServices().disassembly.Get()) {
        pending("disassembling", Step::Disassembly);
    }
    for (std::size_t i = 0; i < pluginSections_.size(); ++i) {
        steps_.push_back({Step::Plugin, i});
    }
    for (std::size_t i = crashedListed ? 1 : 0; i < threads_.size(); ++i) {
        steps_.push_back({Step::OtherStack, i});
    }
    pendingParts_ = static_cast<int>(steps_.size());
}

void TIQEException::startCalculation() {
    try {
        // The thread gets a weak pointer, so it never keeps the object alive, and it gets calc_ by
        // sharing. If the thread cannot be started, the steps run in place instead.
        calcThread_ = StartReporterThread([this] {
            return std::thread(
                [](std::weak_ptr<TIQEException> exception, std::shared_ptr<CalcState> state) {
                    BeginReporterThread();
                    runCalculation(std::move(exception), std::move(state));
                },
                std::weak_ptr<TIQEException>(self()), calc_);
        });
    } catch (const std::system_error&) {
        calculateHere();
    }
}

// Areas are set up before anyone can show the alert, so that it is sized for all of them.
void TIQEException::setUpProgressAreas() {
    if (!progress_) {
        return;
    }
    std::size_t parts = 0;
    {
        const std::lock_guard guard(threadsLock_);
        parts = steps_.size();
    }
    progress_->clearAreas();
    for (std::size_t i = 0; i < parts; ++i) {
        // Each area is sized 1000, and only the first carries the wait text.
        progress_->addArea(i == 0 ? GetPlWaitText() : std::string(), 1000);
    }
}

std::shared_ptr<ProgressAlert> TIQEException::waitAlert() const {
    // The alert is used only when the settings ask for a wait box.
    return GetPlWaitBox() ? progress_ : nullptr;
}

void TIQEException::calculateHere() {
    const auto alert = waitAlert();
    if (alert && !reportComplete_) {
        alert->show(true);
    }
    runCalculation(self(), calc_);
}

// The object is locked again on every pass, so it can be destroyed between steps. The step is
// copied under threadsLock_ and run without it. done is signalled through state even when the
// object is already gone.
void TIQEException::runCalculation(std::weak_ptr<TIQEException> exception,
                                   std::shared_ptr<CalcState> state) {
    {
        const std::lock_guard guard(state->lock);
        state->runner = std::this_thread::get_id();
    }
    for (std::size_t i = 0;; ++i) {
        const auto object = exception.lock();
        if (!object || object->aborting_) {
            break;
        }
        PendingStep step;
        {
            const std::lock_guard guard(object->threadsLock_);
            if (i >= object->steps_.size()) {
                break;
            }
            step = object->steps_[i];
        }
        object->calculateStep(step);
        if (object->progress_) {
            object->progress_->nextArea();
        }
    }
    if (const auto object = exception.lock(); object && !object->aborting_ && object->progress_) {
        object->progress_->close();
    }
    const std::lock_guard guard(state->lock);
    state->done = true;
    state->doneSignal.notify_all();
}

// Errors become the section text, and WriteCallstackCrc always runs, so pendingParts_ still
// reaches zero.
void TIQEException::calculateStep(const PendingStep& step) {
    std::string section;
    std::string text;
    try {
        switch (step.step) {
        case Step::CrashedStack:
        case Step::OtherStack: {
            const std::lock_guard guard(threadsLock_);
            // The crashed stack is always index 0, because listThreads puts it first.
            Thread& thread = threads_[step.step == Step::CrashedStack ? 0 : step.index];
            traceThread(thread);
            section = thread.section;
            text = thread.stack.text;
            break;
        }
        case Step::Registers:
            section = "cpu registers";
            text = CpuRegistersText(*Context());
            break;
        case Step::StackDump: {
            section = "stack dump";
            const auto sp = static_cast<std::uintptr_t>(Context()->StackPointer());
            // Dumps from the stack pointer to the end of its memory region.
            text = StackDumpText(sp, MemoryRegionEnd(sp));
            break;
        }
        case Step::Disassembly:
            section = "disassembling";
            text = ReportServices().disassembly.Get()(request_.exceptAddr, *this);
            break;
        case Step::Plugin: {
            section = pluginSections_[step.index];
            const auto plugin = FindBugReportPlugin(section);
            // A plugin that can no longer be found yields empty text.
            text = plugin ? RunBugReportPlugin(*plugin) : std::string();
            break;
        }
        }
    } catch (const std::exception& error) {
        text = ">> calculation failed: " + std::string(error.what());
    } catch (...) {
        text = ">> calculation failed";
    }
    WriteCallstackCrc(section, text);
}

namespace {

// The program's own call that made a thread, past the reporter's application object that
// every event and the start-up pass through; 0 when none is known.
std::uintptr_t programCallOf(const TThreadCreator& creator) {
    // Returns the first nonzero address whose public symbol is not a TReporterApplication method.
    for (const std::uintptr_t address : creator.programAddresses) {
        if (address != 0 &&
            !FindMapFile(address)->FindPublic(address).name.starts_with("TReporterApplication::")) {
            return address;
        }
    }
    return 0;
}

} // namespace

// Nothing when another thread did not answer.
std::optional<TThreadStack> TIQEException::stackWhereItStands(const Thread& thread,
                                                              IReportStackTracer& tracer) {
    // The crashed thread uses the context from the request. Any other thread is captured first,
    // and the current thread is traced with no registers.
    std::optional<TThreadRegisters> registers;
    if (thread.crashed && request_.context) {
        registers = request_.context;
    } else if (thread.id != CurrentThreadId()) {
        registers = tracer.CaptureThread(thread.id);
        if (!registers) {
            return std::nullopt;
        }
    }
    return tracer.TraceThread(thread.id, registers ? &*registers : nullptr);
}

// Runs under threadsLock_. An untraced stack keeps the section's text. A thread that failed
// with a C++ exception is shown from where it was thrown, then where it was caught.
void TIQEException::traceThread(Thread& thread) {
    const auto tracer = ReportServices().StackTracer();
    std::optional<TThreadStack> standing = stackWhereItStands(thread, *tracer);
    if (thread.crashed && !request_.throwSite.empty()) {
        TThreadStack thrown = tracer->TraceReturnAddresses(thread.id, request_.throwSite);
        if (thrown.traced) {
            if (standing && standing->traced) {
                // The result reads as the throw stack, then ">> caught at:", then the stack where
                // the thread stands.
                thrown.text += "\r\n>> caught at:\r\n" + standing->text;
                thrown.pendingFields.insert(thrown.pendingFields.end(),
                                            standing->pendingFields.begin(),
                                            standing->pendingFields.end());
            }
            standing = std::move(thrown);
        }
    }
    if (!standing) {
        thread.stack.text = Sections()->GetContent(thread.section);
        return;
    }
    thread.stack = std::move(*standing);
    // An untraced stack keeps the section's current text.
    if (!thread.stack.traced) {
        thread.stack.text = Sections()->GetContent(thread.section);
    }
    TThreadCreator creator;
    GetThreadName(thread.id, true, &creator);
    if (creator.Given()) {
        thread.stack.text += "\r\n>> created by " + ReportThreadTitle(creator.threadId) +
                             " at:\r\n" + tracer->LocationText(creator.address);
        const std::uintptr_t call = programCallOf(creator);
        // A second line is added only when the program's own call differs from the creator
        // address.
        if (call != 0 && call != creator.address) {
            thread.stack.text += "\r\n" + tracer->LocationText(call);
        }
    }
    // These fields are added to the header when the report completes.
    pendingFields_.insert(pendingFields_.end(), thread.stack.pendingFields.begin(),
                          thread.stack.pendingFields.end());
}

void TIQEException::WriteCallstackCrc(const std::string& section, const std::string& text) {
    if (aborting_) {
        return;
    }
    // With the hold, the write and any completion notice come out as one notice when Release is
    // called.
    Hold();
    Sections()->SetContent(section, text);
    if (--pendingParts_ == 0) {
        completeReport();
    }
    Release();
}

void TIQEException::completeReport() {
    std::vector<std::string> pendingFields;
    {
        const std::lock_guard guard(threadsLock_);
        // The CRCs start at 0xFFFFFFFF and are inverted at the end, as in CRC-32. crashed covers
        // the crashed thread, own adds threads with countsForCrc, and all covers every thread.
        std::uint32_t crashed = 0xFFFFFFFF;
        std::uint32_t own = 0xFFFFFFFF;
        std::uint32_t all = 0xFFFFFFFF;
        for (const Thread& thread : threads_) {
            if (thread.crashed) {
                crashed = crcOfFrames(crashed, thread.stack.frames);
            }
            if (thread.crashed || thread.stack.countsForCrc) {
                own = crcOfFrames(own, thread.stack.frames);
            }
            all = crcOfFrames(all, thread.stack.frames);
        }
        crcs_ = {~crashed, ~own, ~all};
        pendingFields = pendingFields_;
    }
    const auto header = Fields();
    header->SetContent("callstack crc",
                       crcText(crcs_[0]) + ", " + crcText(crcs_[1]) + ", " + crcText(crcs_[2]));
    for (const std::string& field : pendingFields) {
        // A pending field "name|value" becomes the header field "name.qel" with that value, e.g.
        // "map|abc" sets "map.qel" to "abc". Fields without a bar are skipped.
        const auto bar = field.find('|');
        if (bar != std::string::npos) {
            header->SetContent(field.substr(0, bar) + ".qel", field.substr(bar + 1));
        }
    }
    reportComplete_ = true;
    if (phase_ == 3) {
        phase_ = 4;
    }
    reportChanged();
}

void TIQEException::ensureReport() {
    Fields();
    StartReport();
}

// The calculation itself (a report callback on its thread) never waits for itself.
void TIQEException::waitForCalculation() {
    std::unique_lock guard(calc_->lock);
    const auto finished = [&] {
        // Counts as finished when the calculation is done, when it never started, or when the
        // caller is the calculation thread itself, which would otherwise wait forever.
        return calc_->done || !calc_->started || calc_->runner == std::this_thread::get_id();
    };
    const auto alert = waitAlert();
    if (!alert) {
        calc_->doneSignal.wait(guard, finished);
        return;
    }
    if (finished()) {
        return;
    }
    guard.unlock();
    alert->show(true);
    guard.lock();
    // Polls every 50 ms so the alert keeps handling its messages while it waits.
    while (!calc_->doneSignal.wait_for(guard, std::chrono::milliseconds(50), finished)) {
        guard.unlock();
        alert->processMessages();
        guard.lock();
    }
    guard.unlock();
    // The calculation may have ended before the alert was shown, and then closed nothing.
    alert->close();
}

std::string TIQEException::BugReport(bool wait) {
    ensureReport();
    if (wait) {
        waitForCalculation();
    }
    // changes_ is read before composing, and the text is cached only if nothing changed meanwhile.
    // Otherwise the next call composes it again.
    const std::uint64_t before = changes_;
    {
        const std::lock_guard guard(reportLock_);
        if (cacheValid_) {
            return cachedReport_;
        }
    }
    std::string text = ComposeBugReport(*Fields(), *Sections());
    const std::lock_guard guard(reportLock_);
    if (changes_ == before) {
        cachedReport_ = text;
        cacheValid_ = true;
    }
    return text;
}

// The given text stays in the cache until the next change invalidates it.
void TIQEException::SetBugReportText(const std::string& text) {
    {
        const std::lock_guard guard(reportLock_);
        cachedReport_ = text;
        cacheValid_ = true;
    }
    notifyCallbacks();
}

void TIQEException::Hold() {
    const std::lock_guard guard(holdLock_);
    ++busyCount_;
}

void TIQEException::Release() {
    {
        const std::lock_guard guard(holdLock_);
        // Notifies only when the last hold is released and something changed during the hold.
        if (--busyCount_ > 0 || !changedWhileBusy_) {
            return;
        }
        changedWhileBusy_ = false;
    }
    notifyCallbacks();
}

void TIQEException::BeginFieldsUpdate() {
    noticeGate_.Begin();
}

void TIQEException::EndFieldsUpdate() {
    noticeGate_.End();
}

void TIQEException::FieldsChanged() {
    // The counter lets BugReport detect changes made while it was composing. The gate decides when
    // reportChanged runs.
    ++changes_;
    noticeGate_.Changed();
}

void TIQEException::reportChanged() {
    {
        const std::lock_guard guard(reportLock_);
        cacheValid_ = false;
    }
    {
        const std::lock_guard guard(holdLock_);
        // While a hold is active, the notice is deferred to Release.
        if (busyCount_ > 0) {
            changedWhileBusy_ = true;
            return;
        }
    }
    notifyCallbacks();
}

void TIQEException::notifyCallbacks() {
    // The callbacks are copied under the lock, so a callback may register or unregister without a
    // deadlock.
    std::vector<Callback> callbacks;
    {
        const std::lock_guard guard(callbackLock());
        callbacks = callbacks_;
    }
    if (callbacks.empty()) {
        return;
    }
    const std::string report = BugReport(false);
    for (const Callback& callback : callbacks) {
        callback.callback(reportComplete_, report, *this);
    }
}

void TIQEException::RegisterReportCallback(const void* key, TReportCallback callback, bool flag) {
    ensureReport();
    {
        const std::lock_guard guard(callbackLock());
        const auto found = std::find_if(callbacks_.begin(), callbacks_.end(),
                                        [&](const Callback& c) { return c.key == key; });
        // A key that is already registered only gets its flag updated and is not called.
        if (found != callbacks_.end()) {
            found->flag = flag;
            return;
        }
        callbacks_.push_back({key, callback, flag});
    }
    // A new callback is called once right away with the current report.
    callback(reportComplete_, BugReport(false), *this);
}

bool TIQEException::WaitsForCompleteReport() const {
    const std::lock_guard guard(callbackLock());
    // True when any registered callback asked to wait for the complete report.
    return std::any_of(callbacks_.begin(), callbacks_.end(),
                       [](const Callback& c) { return c.flag; });
}

void TIQEException::UnregisterReportCallback(const void* key) {
    const std::lock_guard guard(callbackLock());
    callbacks_.erase(std::remove_if(callbacks_.begin(), callbacks_.end(),
                                    [&](const Callback& c) { return c.key == key; }),
                     callbacks_.end());
}

void TIQEException::TakeScreenshot() {
    SetScreenshot(CaptureScreen(GetScrShotAppOnly()));
}

void TIQEException::StartSendThread(std::function<void()> work) {
    // Any previous send is waited for first. Its state is shared, so a waiter needs only the state
    // to see it end.
    WaitForSendThread();
    auto state = std::make_shared<SendState>();
    std::thread thread([work = std::move(work), state] {
        work();
        const std::lock_guard guard(state->lock);
        state->done = true;
        state->ended.notify_all();
    });
    const std::lock_guard guard(boxLock_);
    sendThread_ = std::move(thread);
    sendState_ = std::move(state);
}

bool TIQEException::WaitForSendThread(std::chrono::milliseconds limit) {
    std::thread running;
    std::shared_ptr<SendState> state;
    {
        const std::lock_guard guard(boxLock_);
        running = std::move(sendThread_);
        state = std::move(sendState_);
    }
    if (!running.joinable()) {
        return true;
    }
    // When called on the send thread itself, it is not waited for, only detached.
    bool done = running.get_id() != std::this_thread::get_id();
    if (done) {
        std::unique_lock guard(state->lock);
        // The maximum limit means waiting without a limit; otherwise wait_for reports whether done
        // became true in time.
        done = limit == std::chrono::milliseconds::max()
                   ? (state->ended.wait(guard, [&] { return state->done; }), true)
                   : state->ended.wait_for(guard, limit, [&] { return state->done; });
    }
    if (done) {
        running.join();
    } else {
        // A send that runs past the limit keeps running detached, and false is returned.
        running.detach();
    }
    return done;
}
