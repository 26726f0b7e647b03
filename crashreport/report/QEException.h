#pragma once

#include "crashreport/capture/FailureRoad.h"
#include "crashreport/report/ReportStackTracer.h"
#include "crashreport/settings/QEFields.h"
#include "crashreport/settings/QESettings.h"
#include "crashreport/toolkit/pictures/NVBitmap.h"
#include "crashreport/toolkit/forms/ProgressAlert.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TReportServices;

// Local wall-clock time with milliseconds.
struct TLocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
TLocalTime LocalTimeNow();

// What a handling knows of one failure.
struct TExceptionRequest {
    TExceptionKind kind = TExceptionKind::Exception;
    std::uint8_t phase = 1;
    bool canContinue = false;
    std::exception_ptr object;
    std::string className; // for failures without an object (signals); else from the object
    std::string message;
    std::uintptr_t exceptAddr = 0;
    // Where a C++ exception was thrown: the return addresses there, the throwing function's
    // first. The failing thread's stack starts with them.
    std::vector<std::uintptr_t> throwSite;
    TThreadId crashedThreadId = 0; // 0: the calling thread
    std::optional<TThreadRegisters> context;
    std::uintptr_t stackPointer = 0;
    std::uintptr_t framePointer = 0;
    std::uint8_t source = 0;
    std::uint32_t value9 = 0;
    std::uint32_t value10 = 0;
    std::optional<TLocalTime> time; // now, unless given
    bool calculateAtOnce = false;   // header and report in the creating thread
    // What the exception reaches outside the report; none: nothing shown, the stand-ins.
    std::shared_ptr<const TReportServices> services;
};

class TIQEException;
// Called with the completion flag, the report as it stands and the exception.
using TReportCallback =
    std::function<void(bool complete, const std::string& report, TIQEException& exception)>;
// Lists the code around an address for the "disassembling" section.
using TDisassemblyHook = std::function<std::string(std::uintptr_t address, const TIQESettings&)>;
// Makes the window of the "Please wait..." alert a report calculation may show (the crash-UI
// helper's); without one, no alert is shown.
using TProgressViewMaker = std::function<std::shared_ptr<ProgressAlertView>()>;

// The title a thread is listed under; empty for the reporter's own threads.
std::string ReportThreadTitle(TThreadId thread);

// The exception box: shows the exception and returns when it is closed.
using TExceptionShowHandler = std::function<void(TIQEException& exception)>;

extern const char* const PendingSectionText; // ">> will be calculated soon"

// One exception or freeze: a private copy of the settings, what is known of the failure, the
// bug report's header and sections, and the calculation of the slow sections.
class TIQEException : public TIQESettings, public IQEFieldsOwner {
public:
    static std::shared_ptr<TIQEException> Create(const TIQESettings& settings,
                                                 TExceptionRequest request);
    ~TIQEException() override;

    std::uint8_t Phase() const { return phase_; }
    // Phase 3 is stored as 4 once the report is complete.
    void SetPhase(std::uint8_t phase);
    bool CanContinue() const { return canContinue_; }
    bool CanContinueAtStart() const { return request_.canContinue; }
    void SetCanContinue(bool value) { canContinue_ = canContinue_ && value; }
    TExceptionKind Kind() const { return request_.kind; }
    const std::exception_ptr& ExceptObject() const { return request_.object; }
    const std::string& ClassName() const { return className_; }
    const std::string& Message() const { return message_; }
    std::uintptr_t ExceptAddr() const { return request_.exceptAddr; }
    TThreadId CrashedThreadId() const { return crashedThread_; }
    std::uint32_t CallstackCrc(int index) const;
    const TThreadRegisters* Context() const {
        return request_.context ? &*request_.context : nullptr;
    }
    std::uintptr_t StackPointer() const { return stackPointer_; }
    std::uintptr_t FramePointer() const { return framePointer_; }
    // The settings of the module that holds the exception address.
    std::shared_ptr<TIQESettings> ModuleSettings() const;
    std::uint8_t Source() const { return request_.source; }
    std::uint32_t Value9() const { return request_.value9; }
    std::uint32_t Value10() const { return request_.value10; }
    const TLocalTime& ExceptionTime() const { return time_; }
    const TReportServices& ReportServices() const;

    // The header (written on first use) and the sections.
    std::shared_ptr<TIQEFields> Fields();
    std::shared_ptr<TIQEFields> Sections();
    // The lists as they are, without writing anything.
    std::shared_ptr<TIQEFields> HeaderList();
    // A section the user typed (in an assistant): shown as text, never read as a table.
    void MarkTypedSection(const std::string& name);
    bool IsTypedSection(const std::string& name) const;

    void StartReport();
    // With wait, returns once every section is calculated.
    std::string BugReport(bool wait);
    // Replaces the report text until the next change.
    void SetBugReportText(const std::string& text);
    bool ReportComplete() const { return reportComplete_; }
    // Set once the report went silently into the configured bug report file.
    bool SavedToFile() const { return savedToFile_; }
    void MarkSavedToFile() { savedToFile_ = true; }

    // While a hold is taken, report changes only mark; the last release passes them on.
    void Hold();
    void Release();

    // The key identifies the registration; registering it again only updates the flag.
    void RegisterReportCallback(const void* key, TReportCallback callback, bool flag);
    void UnregisterReportCallback(const void* key);
    // True while a callback registered with its flag set waits for the complete report.
    bool WaitsForCompleteReport() const;

    // Stores a finished slow part; the last one completes the report.
    void WriteCallstackCrc(const std::string& section, const std::string& text);

    bool BugReportWanted() const { return bugReportWanted_; }
    void SetBugReportWanted(bool value) { bugReportWanted_ = value; }
    bool ScreenshotWanted() const { return screenshotWanted_; }
    void SetScreenshotWanted(bool value) { screenshotWanted_ = value; }
    bool HandlersAllowed() const { return handlersAllowed_; }
    void SetHandlersAllowed(bool value) { handlersAllowed_ = value; }
    bool AttachScreenshot() const { return attachScreenshot_; }
    void SetAttachScreenshot(bool value) { attachScreenshot_ = value; }
    std::uint8_t ShowSetting() const { return showSetting_; }
    void SetShowSetting(std::uint8_t value) { showSetting_ = value; }
    const std::string& AssistantName() const { return assistantName_; }
    void SetAssistantName(const std::string& value) { assistantName_ = value; }
    // Nothing until one was taken or given.
    INVBitmap Screenshot() const;
    void SetScreenshot(INVBitmap screenshot);

    // Hands the exception to the exception box and returns once the box is closed; the box
    // acts on the user's choice itself. Without a registered box nothing is shown.
    void Show();

    void BeginFieldsUpdate() override;
    void EndFieldsUpdate() override;
    void FieldsChanged() override;

    // The screen as it was before any box changed it; nothing when none could be taken.
    void TakeScreenshot();
    // Runs the background send of the report in a thread of its own, after an earlier one
    // ended; raises std::system_error when no thread can start.
    void StartSendThread(std::function<void()> work);
    // Waits for the background send, at most the limit; true when none runs any more. A send
    // still running then is left to end with the process.
    bool WaitForSendThread(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    bool Sent() const { return sent_; }
    void MarkSent() { sent_ = true; }
    // True only on the first call: the automatic save happens once.
    bool TakeFirstAutoSave() { return !autoSaved_.exchange(true); }

protected:
    bool ScreenshotSuppressed() const override { return !screenshotWanted_; }
    std::shared_ptr<AssistantException> AssistantExceptionLink() override;

private:
    struct Thread {
        TThreadId id = 0;
        std::string section;
        bool crashed = false;
        TThreadStack stack;
    };
    struct Callback {
        const void* key = nullptr;
        TReportCallback callback;
        bool flag = false;
    };
    struct CalcState; // shared with the calculation thread
    enum class Step { CrashedStack, Registers, StackDump, Disassembly, Plugin, OtherStack };
    struct PendingStep {
        Step step;
        std::size_t index = 0; // plug-in or thread
    };

    TIQEException(const TIQESettings& settings, TExceptionRequest request);
    std::shared_ptr<TIQEException> self();
    std::shared_ptr<TIQEFields> ownedList(std::shared_ptr<TIQEFields>& list);
    void ensureReport();
    void listThreads();
    void addPendingSections();
    void startCalculation();
    static void runCalculation(std::weak_ptr<TIQEException> exception,
                               std::shared_ptr<CalcState> state);
    void calculateStep(const PendingStep& step);
    void traceThread(Thread& thread);
    std::optional<TThreadStack> stackWhereItStands(const Thread& thread,
                                                   IReportStackTracer& tracer);
    void completeReport();
    void reportChanged();
    void notifyCallbacks();
    void waitForCalculation();
    void calculateHere();
    std::shared_ptr<ProgressAlert> waitAlert() const;
    void setUpProgressAreas();

    TExceptionRequest request_;
    std::atomic<std::uint8_t> phase_;
    std::atomic<bool> canContinue_;
    TThreadId crashedThread_;
    std::uintptr_t stackPointer_;
    std::uintptr_t framePointer_;
    TLocalTime time_;
    std::string className_;
    std::string message_;
    std::atomic<bool> bugReportWanted_ = true;
    std::atomic<bool> screenshotWanted_ = true;
    std::atomic<bool> handlersAllowed_ = true;
    std::atomic<bool> attachScreenshot_ = true;
    std::atomic<std::uint8_t> showSetting_ = 0;
    std::string assistantName_;
    mutable std::mutex screenshotLock_;
    INVBitmap screenshot_;

    std::mutex listsLock_;
    std::shared_ptr<TIQEFields> fields_;
    std::shared_ptr<TIQEFields> sections_;
    std::atomic<bool> headerStarted_ = false;
    std::atomic<bool> reportStarted_ = false;

    std::mutex threadsLock_; // guards threads_ and steps_ against the calculation thread
    std::vector<Thread> threads_;
    std::vector<std::string> pluginSections_;
    std::vector<PendingStep> steps_;
    std::vector<std::string> pendingFields_;
    std::atomic<int> pendingParts_ = 0;
    std::atomic<bool> reportComplete_ = false;
    std::atomic<bool> savedToFile_ = false;
    mutable std::mutex typedLock_;
    std::vector<std::string> typedSections_;
    std::array<std::uint32_t, 3> crcs_{};

    const std::shared_ptr<CalcState> calc_;
    std::thread calcThread_;
    std::atomic<bool> aborting_ = false;
    const std::shared_ptr<ProgressAlert> progress_; // none without a view maker

    std::mutex reportLock_;
    std::string cachedReport_;
    bool cacheValid_ = false;
    std::atomic<std::uint64_t> changes_ = 0;
    std::mutex holdLock_;
    int busyCount_ = 0;
    bool changedWhileBusy_ = false;
    FieldsNoticeGate noticeGate_;

    std::vector<Callback> callbacks_; // under the process-wide callback lock

    struct SendState {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    mutable std::mutex boxLock_; // guards the send thread
    std::thread sendThread_;
    std::shared_ptr<SendState> sendState_;
    std::atomic<bool> sent_ = false;
    std::atomic<bool> autoSaved_ = false;
};
