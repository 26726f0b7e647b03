/*
 * Drives the exception-handling flow from start to end. Failures are reported through
 * HandleException, usually from a thread of their own. The fixture starts the handling thread in
 * SetUp and stops it in TearDown. That thread runs the registered handler lists phase by phase,
 * shows the box and reaches the flow's ends. Every hook the flow calls appends a token to the
 * EventLog that the global log points to, so each case compares the joined tokens with the order
 * it expects. Handler registrations are global and outlive a case, so each case removes what it
 * adds beyond what TearDown clears. Later cases cover the emergency reserve, the freeze rules and
 * watchdog, thread pausing and dispatch to the Qt main thread.
 */
#include "SettingsStream.h"
#include "crashreport/ReporterApplication.h"
#include "crashreport/capture/EmergencyReserve.h"
#include "crashreport/capture/FreezeWatchdog.h"
#include "crashreport/capture/MainThreadReceiver.h"
#include "crashreport/capture/ThreadPause.h"
#include "crashreport/flow/ExceptionHandlers.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/settings/ModuleSettings.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/text/QelTypes.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Named as the handling looks for it, outside any namespace.
class EAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

// What the handling did, in order, from any thread.
class EventLog {
public:
    // Locks because tokens arrive from the handling thread, the main thread and reporting threads,
    // sometimes at once; the vector keeps them in arrival order.
    void Add(const std::string& event) {
        const std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    // Joins tokens with single spaces and no leading or trailing space, so an empty log reads as
    // "" and ["E1","box"] reads as "E1 box".
    std::string Text() {
        const std::lock_guard guard(lock_);
        std::string text;
        for (const std::string& event : events_) {
            text += (text.empty() ? "" : " ") + event;
        }
        return text;
    }

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

// Handler procs get no context besides an optional object pointer, so the record functions write
// through this global. SetUp points it at the fixture's log_, cases repoint it at a local
// EventLog, and TearDown clears it.
EventLog* log = nullptr;

// The thread whose id equals the process id counts as the main thread, which matches the Linux
// rule that the first thread's id is the pid.
bool inMainThread() {
    return CurrentThreadId() == static_cast<TThreadId>(::getpid());
}

// Each record proc only appends its token (E, H or A followed by the phase or action number) and
// leaves handled alone, so the flow goes on to its next step.
void recordException(std::uint8_t, TIQEException& exception, bool&) {
    log->Add("E" + std::to_string(exception.Phase()));
}
void recordHidden(std::uint8_t, TIQEException& exception, bool&) {
    log->Add("H" + std::to_string(exception.Phase()));
}
void recordAction(std::uint8_t action, TIQEException&, bool&) {
    log->Add("A" + std::to_string(action));
}
// Handles in the phase its object points to.
void handleInPhase(void* phase, std::uint8_t, TIQEException& exception, bool& handled) {
    // Once handled is true it stays true; otherwise it becomes true when the exception's phase
    // equals the int behind the object pointer. With phase_ set to 3, for example, phase 1 leaves
    // it false and phase 3 sets it.
    handled = handled || exception.Phase() == *static_cast<int*>(phase);
}
void recordWhere(void* name, std::uint8_t, TIQEException&, bool&) {
    // The object is the handler's name as a C string; the suffix tells which thread ran it, as in
    // "mode1@main".
    log->Add(std::string(static_cast<const char*>(name)) + (inMainThread() ? "@main" : "@other"));
}

// Fixture that gives each case fresh settings, flow ends that log tokens, and a running handling
// thread.
class HandlingFlow : public ::testing::Test {
protected:
    // Key of the settings resource registered in SetUp and removed in TearDown.
    static constexpr std::uintptr_t module = 0x4F;

    // The resource must be registered before TIQESettings is built from it, and ends, actions and
    // box must all be set before the handling thread starts, because the thread takes services_ at
    // start. GnNoBugRep starts as true.
    void SetUp() override {
        log = &log_;
        RegisterSettingsResource(module, SettingsStream().Bool("GnNoBugRep", true).End());
        settings_ = std::make_shared<TIQESettings>(module, true);
        TFlowEnds ends;
        // Each end logs a token: finish carries its wait flag as 1 or 0 and endProcess its exit
        // code, which gives sequences such as "finish1 end1".
        ends.finish = [](TIQEException&, bool wait) { log->Add(wait ? "finish1" : "finish0"); };
        ends.restart = [](TIQEException&) { log->Add("restart"); };
        ends.endProcess = [](int code) { log->Add("end" + std::to_string(code)); };
        services_.ends.Set(ends);
        TExceptionFlowActions actions;
        // Settings are looked up per report and always answer with settings_, whatever the module,
        // so a case can change them between reports.
        actions.settingsFor = [this](std::uintptr_t) { return settings_; };
        services_.actions.Set(actions);
        // The box only logs "box", so a report returns as soon as the box would have closed.
        services_.report->showException.Set([](TIQEException&) { log->Add("box"); });
        ASSERT_TRUE(StartHandleExceptionThread(services_));
    }
    void TearDown() override {
        // The handling thread is stopped before any list is emptied or log is cleared, so no
        // handler runs against a dangling log.
        StopHandleExceptionThread();
        for (const auto kind :
             {THandlerListKind::Exception, THandlerListKind::Action, THandlerListKind::Hidden}) {
            // Removes each record proc from each list; removing one that was never registered
            // there is expected to be harmless.
            for (const auto handler : {recordException, recordHidden, recordAction}) {
                UnregisterExceptionHandler(kind, {handler});
            }
        }
        // handleInPhase was registered with &phase_ as its object, so only the same object and
        // proc pair identifies it for removal.
        UnregisterExceptionHandler(THandlerListKind::Exception, {nullptr, handleInPhase, &phase_});
        settings_.reset();
        UnregisterSettingsResource(module);
        log = nullptr;
    }

    // Reports from a thread of its own, as a failing worker would.
    static void
    Report(TExceptionKind kind, bool canContinue,
           std::exception_ptr object = std::make_exception_ptr(std::runtime_error("failed"))) {
        // join returns only after HandleException has returned on that thread, so the log is
        // complete when the caller reads it. 0x1234 gives the report a nonzero address.
        std::thread([&] {
            HandleException(kind, object, 0x1234, canContinue, 0, 0, nullptr, SourceShowException,
                            0, 0, nullptr);
        }).join();
    }

    // Registers handleInPhase in phases 1 and 3 only, so a case can stop the flow at either of
    // these phases.
    void HandleIn(int phase) {
        phase_ = phase;
        RegisterExceptionHandler(THandlerListKind::Exception, {nullptr, handleInPhase, &phase_},
                                 THandlerMode::HandlingThread, 1);
        RegisterExceptionHandler(THandlerListKind::Exception, {nullptr, handleInPhase, &phase_},
                                 THandlerMode::HandlingThread, 3);
    }

    EventLog log_;
    TFlowServices services_;
    std::shared_ptr<TIQESettings> settings_;
    int phase_ = 0;
};

// Registers one entry per phase, all in the handling thread's mode.
void registerInPhases(THandlerListKind kind, TExceptionHandlerProc handler,
                      std::initializer_list<int> phases) {
    for (const int phase : phases) {
        RegisterExceptionHandler(kind, {handler}, THandlerMode::HandlingThread,
                                 static_cast<std::uint8_t>(phase));
    }
}

// Exception and Freeze run the Exception list in phases 1 to 3, then the box, then a finish that
// does not wait. A hidden exception runs only the Hidden list and only its phase 1, even though
// phases 2 and 3 are registered, and reaches neither the box nor an end.
TEST_F(HandlingFlow, EachKindRunsItsListsInTheirPhases) {
    registerInPhases(THandlerListKind::Exception, recordException, {1, 2, 3});
    registerInPhases(THandlerListKind::Hidden, recordHidden, {1, 2, 3});
    const struct {
        TExceptionKind kind;
        const char* events;
    } cases[] = {
        {TExceptionKind::Exception, "E1 E2 E3 box finish0"},
        {TExceptionKind::Freeze, "E1 E2 E3 box finish0"},
        {TExceptionKind::HiddenException, "H1"},
    };
    for (const auto& c : cases) {
        EventLog events;
        // Each case gets its own log, so tokens from an earlier case cannot leak into the
        // comparison.
        log = &events;
        Report(c.kind, true);
        EXPECT_EQ(events.Text(), c.events) << int(c.kind);
    }
}

// A handler that marks handled ends the flow right after its phase. Handled in phase 1, only E1
// appears for either canContinue. Handled in phase 3 with canContinue, E1 to E3 appear and nothing
// follows. When it cannot continue, the A10 action pass, a waiting finish and end1 still follow.
TEST_F(HandlingFlow, HandledExceptionEndsTheFlowBeforeTheBox) {
    registerInPhases(THandlerListKind::Exception, recordException, {1, 2, 3});
    registerInPhases(THandlerListKind::Action, recordAction, {1, 2, 3});
    const struct {
        int phase;
        bool canContinue;
        const char* events;
    } cases[] = {
        {1, true, "E1"},
        {1, false, "E1"},
        {3, true, "E1 E2 E3"},
        {3, false, "E1 E2 E3 A10 finish1 end1"},
    };
    for (const auto& c : cases) {
        EventLog events;
        log = &events;
        HandleIn(c.phase);
        Report(TExceptionKind::Exception, c.canContinue);
        // Removed in every case so the next HandleIn does not register a second pair on top of
        // this one.
        UnregisterExceptionHandler(THandlerListKind::Exception, {nullptr, handleInPhase, &phase_});
        EXPECT_EQ(events.Text(), c.events) << c.phase << " " << c.canContinue;
    }
}

// Rows where the box decides nothing: autoClose, or a failure that cannot continue, gives A10, a
// waiting finish and end1; autoRestart gives A9 and adds restart before end1; neither gives A8 and
// a finish without wait. Rows 2 and 3 show GnShowCfg makes no difference when the failure cannot
// continue. The last row shows that with GnShowCfg 0 the box's own choice wins over autoClose.
TEST_F(HandlingFlow, EndsNotChosenInTheBoxFollowAutoCloseAndAutoRestart) {
    registerInPhases(THandlerListKind::Action, recordAction, {1, 2, 3});
    const struct {
        int autoClose;
        int autoRestart;
        bool canContinue;
        int showSetting;
        const char* events;
    } cases[] = {
        {1, 0, true, 4, "box A10 finish1 end1"},
        {0, 0, false, 4, "box A10 finish1 end1"},
        {0, 0, false, 0, "box A10 finish1 end1"},
        {0, 1, false, 4, "box A9 finish1 restart end1"},
        {0, 1, true, 4, "box A9 finish1 restart end1"},
        {0, 0, true, 4, "box A8 finish0"},
        {1, 0, true, 0, "box finish0"}, // the box chose
    };
    for (const auto& c : cases) {
        EventLog events;
        log = &events;
        // All three settings are written in every case because settings_ is shared across cases.
        settings_->SetAutoClose(c.autoClose);
        settings_->SetAutoRestart(c.autoRestart);
        settings_->SetInt("GnShowCfg", c.showSetting);
        Report(TExceptionKind::Exception, c.canContinue);
        EXPECT_EQ(events.Text(), c.events)
            << c.autoClose << " " << c.autoRestart << " " << c.canContinue << " " << c.showSetting;
    }
}

// AutoClose 30 is expected to close at the tenth counted failure. The ten hidden exceptions are
// not counted, the nine reported exceptions each give "box A8 finish0", and the tenth failure, a
// Freeze, counts as well and gives the A10 close.
TEST_F(HandlingFlow, AutoCloseOfThirtyClosesAtTheTenthFailureWithinThirtySeconds) {
    registerInPhases(THandlerListKind::Action, recordAction, {1, 2, 3});
    settings_->SetAutoClose(30);
    settings_->SetInt("GnShowCfg", 4);
    for (int i = 0; i < 10; ++i) {
        // The loop has to run quickly, since the count is expected to cover only failures within
        // thirty seconds.
        Report(TExceptionKind::HiddenException, true); // not counted
    }
    for (int i = 0; i < 9; ++i) {
        EventLog events;
        log = &events;
        Report(TExceptionKind::Exception, true);
        EXPECT_EQ(events.Text(), "box A8 finish0") << i;
    }
    EventLog events;
    log = &events;
    Report(TExceptionKind::Freeze, true);
    EXPECT_EQ(events.Text(), "box A10 finish1 end1");
}

TEST_F(HandlingFlow, AbortThatCanContinueReturnsSilently) {
    registerInPhases(THandlerListKind::Exception, recordException, {1, 2, 3});
    // An EAbort that may continue leaves the flow before any handler, box or end, so even E1 is
    // missing.
    Report(TExceptionKind::Exception, true, std::make_exception_ptr(EAbort("quietly")));
    EXPECT_EQ(log_.Text(), "");
}

// QelException is caught before std::exception so that its message() is read instead of what().
std::string messageOf(const std::exception_ptr& object) {
    try {
        std::rethrow_exception(object);
    } catch (const QelException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Report passes the same exception_ptr to the flow, so a change the handling makes to that object
// shows through messageOf afterwards.
TEST_F(HandlingFlow, HandledQelExceptionIsMarkedWhileHiddenHandlersListen) {
    const auto qel = std::make_exception_ptr(QelException("own failure"));
    const auto other = std::make_exception_ptr(std::runtime_error("other failure"));
    Report(TExceptionKind::Exception, true, qel);
    // With no Hidden handler registered, the handled QelException keeps its text.
    EXPECT_EQ(messageOf(qel), "own failure"); // nobody listens for hidden exceptions
    registerInPhases(THandlerListKind::Hidden, recordHidden, {1});
    Report(TExceptionKind::Exception, true, qel);
    Report(TExceptionKind::Exception, true, other);
    // Once a Hidden handler listens, a handled QelException has its message replaced by one NUL
    // character, while a std::runtime_error keeps its text.
    EXPECT_EQ(messageOf(qel), std::string(1, '\0'));
    EXPECT_EQ(messageOf(other), "other failure");
}

// Records what a hidden handler sees, then clears handled: the hidden exception must still end
// after its handlers.
void recordHiddenThrow(std::uint8_t, TIQEException& exception, bool& handled) {
    // One token holding class name, message, kind number, source number and whether the exception
    // address is nonzero.
    log->Add("hidden:" + exception.ClassName() + ":" + exception.Message() + ":" +
             std::to_string(int(exception.Kind())) + ":" + std::to_string(exception.Source()) +
             ":" + std::to_string(exception.ExceptAddr() != 0));
    handled = false;
}

// Thrown and caught in the program's own code, seen first by the raise hook.
std::string throwAndCatch(const std::exception_ptr& object) {
    // First rethrows and swallows the given object, so a rethrow passes before the fresh throw
    // that follows.
    try {
        if (object) {
            std::rethrow_exception(object);
        }
    } catch (...) {
    }
    try {
        throw std::runtime_error("thrown here");
    } catch (const std::exception& caught) {
        return caught.what();
    }
}

// Throws and catches on the handling thread itself.
void throwInsideTheHandling(std::uint8_t, TIQEException&, bool&) {
    try {
        throw std::logic_error("inside the handling");
    } catch (const std::logic_error&) {
        log->Add("caught inside");
    }
}

TEST_F(HandlingFlow, ThrowsAreShownToHiddenHandlersAndGoOnToTheirCatch) {
    registerInPhases(THandlerListKind::Exception, recordException, {1, 2, 3});
    std::string caught;
    // No Hidden handler is registered yet, so a throw the program catches logs nothing.
    std::thread([&] { caught = throwAndCatch({}); }).join();
    EXPECT_EQ(log_.Text(), ""); // nobody listens

    registerInPhases(THandlerListKind::Hidden, recordHiddenThrow, {1});
    // A rethrow is no new throw.
    std::thread([&] {
        caught = throwAndCatch(std::make_exception_ptr(QelException("again")));
    }).join();
    // The hook must not disturb the throw, so the program's own catch still gets the original
    // message.
    EXPECT_EQ(caught, "thrown here");
    // Only the fresh std::runtime_error throw is seen, with class name, message, kind and source
    // numbers, and a nonzero address; the rethrow of "again" gives no token.
    EXPECT_EQ(log_.Text(), "hidden:std::runtime_error:thrown here:2:15:1");

    // Neither a throw marked as handled nor one of the handling thread itself.
    EventLog events;
    log = &events;
    std::thread([] {
        try {
            // A QelException whose message is a single NUL character carries the same mark the
            // handling sets at 262, so the hook passes it by.
            throw QelException(std::string(1, '\0'));
        } catch (const QelException&) {
        }
    }).join();
    // A throw on the handling thread reaches no Hidden handler either, so only "caught inside"
    // shows up between E1 and E2.
    RegisterExceptionHandler(THandlerListKind::Exception, {throwInsideTheHandling},
                             THandlerMode::HandlingThread, 1);
    Report(TExceptionKind::Exception, true);
    UnregisterExceptionHandler(THandlerListKind::Exception, {throwInsideTheHandling});
    // recordHiddenThrow is not among the procs TearDown removes, so it is unregistered here.
    UnregisterExceptionHandler(THandlerListKind::Hidden, {recordHiddenThrow});
    EXPECT_EQ(events.Text(), "E1 caught inside E2 E3 box finish0");
}

TEST_F(HandlingFlow, CallerThatAsksGetsTheBugReport) {
    // With GnNoBugRep cleared, a bug report is built, and the last argument receives its text.
    settings_->SetBool("GnNoBugRep", false);
    std::string report;
    std::thread([&] {
        HandleException(TExceptionKind::Exception,
                        std::make_exception_ptr(std::runtime_error("asked for")), 0, true, 0, 0,
                        nullptr, SourceShowException, 0, 0, &report);
    }).join();
    EXPECT_NE(report.find("exception message : asked for"), std::string::npos) << report;
}

// Whether the region lies inside one mapping of the process that allows no access.
bool isNoAccessMapping(const TReserveRegion& region) {
    // Reads /proc/self/maps lines of the form "start-end perms offset dev inode path". The first
    // mapping that wholly contains the region decides: "---p" is a private mapping with no rights.
    // If no mapping contains it, the answer is false.
    const auto start = reinterpret_cast<std::uintptr_t>(region.address);
    std::ifstream maps("/proc/self/maps");
    std::string range, permissions, rest;
    // getline takes the rest of the line, so the next >> starts at the following mapping.
    while (maps >> range >> permissions && std::getline(maps, rest)) {
        const auto dash = range.find('-');
        const auto from = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (from <= start && start + region.size <= to) {
            return permissions == "---p";
        }
    }
    return false;
}

// The reserve is global, so it is released first to start from none. A second MakeEmergencyReserve
// must keep the same eight addresses. The sizes, compared as a multiset because order doesn't
// matter, are four of 512 KiB and four of 4 MiB. After the release, no region lies inside a
// no-access mapping any more.
TEST(EmergencyReserve, IsMadeOnceAndReleasedWhole) {
    ReleaseEmergencyReserve();
    EXPECT_TRUE(EmergencyReserveRegions().empty());
    MakeEmergencyReserve();
    const std::vector<TReserveRegion> regions = EmergencyReserveRegions();
    MakeEmergencyReserve(); // made once
    ASSERT_EQ(EmergencyReserveRegions().size(), 8u);
    std::multiset<std::size_t> sizes;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(EmergencyReserveRegions()[i].address, regions[i].address) << i;
        EXPECT_TRUE(isNoAccessMapping(regions[i])) << i;
        sizes.insert(regions[i].size);
    }
    EXPECT_EQ(sizes, (std::multiset<std::size_t>{0x80000, 0x80000, 0x80000, 0x80000, 0x400000,
                                                 0x400000, 0x400000, 0x400000}));
    ReleaseEmergencyReserve();
    EXPECT_TRUE(EmergencyReserveRegions().empty());
    for (const TReserveRegion& region : regions) {
        EXPECT_FALSE(isNoAccessMapping(region)) << region.address;
    }
}

// Runs the Action list directly for one exception, with the assistant named "SendAssistant".
// Window 1 with no answer gives A0 A3. Agreement adds the step token before A3. Refusal logs the
// step, skips A3 and returns handled true. Window 0 never asks the assistant.
TEST_F(HandlingFlow, AssistantOfAnActionCanCancelIt) {
    registerInPhases(THandlerListKind::Action, recordAction, {1});
    settings_->SetSendAssis("SendAssistant");
    TExceptionRequest request;
    request.services = services_.report;
    const std::shared_ptr<TIQEException> exception = TIQEException::Create(*settings_, request);
    const struct {
        std::uintptr_t window;
        std::optional<bool> agreed;
        const char* events;
        bool handled;
    } cases[] = {
        {1, std::nullopt, "A0 A3", false}, // no such assistant
        {1, true, "A0 step:SendAssistant A3", false},
        {1, false, "A0 step:SendAssistant", true},
        {0, false, "A0", false}, // no box: no assistant
    };
    for (const auto& c : cases) {
        EventLog events;
        log = &events;
        // The callback reads the current case through c, so it is set again in every case before
        // the handlers run.
        services_.report->assistantStep.Set(
            [&](std::uintptr_t, TIQEException&, const std::string& name) {
                if (c.agreed) {
                    log->Add("step:" + name);
                }
                return c.agreed;
            });
        bool handled = false;
        CallExceptionHandlers(c.window, THandlerListKind::Action, ActionSendPressed, handled,
                              *exception);
        EXPECT_EQ(handled, c.handled) << c.events;
        EXPECT_EQ(events.Text(), c.events);
    }
}

// Atomic because it is raised on the handling thread and read on the test thread.
std::atomic<int> nestedReports{0};

// Reports again from inside a handler and then throws, both on the handling thread.
void reportAgainAndThrow(std::uint8_t, TIQEException&, bool&) {
    ++nestedReports;
    HandleException(TExceptionKind::Exception, nullptr, 0, false, 0, 0, nullptr,
                    SourceShowException, 0, 0, nullptr);
    throw std::runtime_error("handler failed");
}

// Neither the nested report from the handler nor the one from the box starts a new flow. The
// handler's throw does not stop the first flow either: E1 is still logged after the throwing
// handler, and the box and finish follow.
TEST_F(HandlingFlow, FailuresInsideTheHandlingAreNotHandledAgain) {
    nestedReports = 0;
    RegisterExceptionHandler(THandlerListKind::Exception, {reportAgainAndThrow},
                             THandlerMode::HandlingThread, 1);
    registerInPhases(THandlerListKind::Exception, recordException, {1});
    services_.report->showException.Set([](TIQEException&) {
        log->Add("box");
        HandleException(TExceptionKind::Exception, nullptr, 0, false, 0, 0, nullptr,
                        SourceShowException, 0, 0, nullptr);
    });
    Report(TExceptionKind::Exception, true);
    UnregisterExceptionHandler(THandlerListKind::Exception, {reportAgainAndThrow});
    EXPECT_EQ(nestedReports, 1);
    EXPECT_EQ(log_.Text(), "E1 box finish0");
}

// The box sleeps 30 ms and counts how many boxes are inside at once. A peak of 1 means the four
// requests ran one after another. Every thread returns only after its own box ran, as
// wokenAfterOwnBox reaching 4 shows.
TEST_F(HandlingFlow, RequestsOfFourThreadsAreServedOneAtATime) {
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::mutex shownLock;
    std::set<TThreadId> shown;
    services_.report->showException.Set([&](TIQEException& exception) {
        const int now = ++inside;
        mostInside = std::max(mostInside.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        {
            const std::lock_guard guard(shownLock);
            shown.insert(exception.CrashedThreadId());
        }
        --inside;
    });
    std::atomic<int> wokenAfterOwnBox{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            HandleException(TExceptionKind::Exception,
                            std::make_exception_ptr(std::runtime_error("one of four")), 0, true, 0,
                            0, nullptr, SourceShowException, 0, 0, nullptr);
            const std::lock_guard guard(shownLock);
            // Checked under shownLock because other boxes may still be inserting ids.
            wokenAfterOwnBox += shown.count(CurrentThreadId()) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(wokenAfterOwnBox, 4);
    EXPECT_EQ(mostInside, 1);
}

// Long enough that giving up is told apart from its end on a loaded machine.
void workSlowly(std::uint8_t, TIQEException&, bool&) {
    // 5000 ms is far beyond the 300 ms bound below and the 3000 ms the case allows.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
}

// Bound 300 ms: a box read for longer is waited for; a handler as slow as that is not.
TEST_F(HandlingFlow, FailingThreadWaitsForTheUserButNotForAHandlingWithoutSignsOfLife) {
    // SetGiveUpBound returns the bound it replaces, 30 s here.
    EXPECT_EQ(services_.SetGiveUpBound(std::chrono::milliseconds(300)), std::chrono::seconds(30));
    std::atomic<bool> boxClosed{false};
    services_.report->showException.Set([&](TIQEException&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        boxClosed = true;
    });
    // The box takes 900 ms, three times the bound, yet Report waits for it to close.
    Report(TExceptionKind::Exception, true);
    EXPECT_TRUE(boxClosed);

    // Two failures behind a slow handler: both threads give up; the second, still queued,
    // is dropped, since its thread no longer holds what it handed over.
    std::atomic<int> boxes{0};
    services_.report->showException.Set([&](TIQEException&) { ++boxes; });
    RegisterExceptionHandler(THandlerListKind::Exception, {workSlowly},
                             THandlerMode::HandlingThread, 1);
    const auto start = std::chrono::steady_clock::now();
    std::thread second([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Report(TExceptionKind::Exception, true);
    });
    Report(TExceptionKind::Exception, true);
    second.join();
    // Both reporting threads give up well before workSlowly's 5 s end, and no box has appeared
    // yet.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(boxes, 0);
    // The first handling itself goes on to its end.
    for (int i = 0; i < 3000 && boxes == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(boxes, 1);
    UnregisterExceptionHandler(THandlerListKind::Exception, {workSlowly});
}

// Runs the main thread's events until the flag is set.
void processEventsUntil(const std::atomic<bool>& done) {
    // Each call processes events for at most 10 ms, so the flag is checked again soon after it is
    // set.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// mode0 runs on the handling thread, mode1 is meant for the main thread and mode2 for the main
// thread or wherever the handling runs. RegisterMainThreadWindow lets the flow reach the main
// thread. While the main thread processes events, modes 1 and 2 both run there.
TEST_F(HandlingFlow, MainThreadHandlersRunThereOrFallBack) {
    // static so that the names outlive their registrations; const_cast only because the handler's
    // object is a void pointer.
    static const char mode1[] = "mode1";
    static const char mode2[] = "mode2";
    static const char mode0[] = "mode0";
    const TExceptionHandler handlers[] = {{nullptr, recordWhere, const_cast<char*>(mode0)},
                                          {nullptr, recordWhere, const_cast<char*>(mode1)},
                                          {nullptr, recordWhere, const_cast<char*>(mode2)}};
    RegisterExceptionHandler(THandlerListKind::Exception, handlers[0], THandlerMode::HandlingThread,
                             1);
    RegisterExceptionHandler(THandlerListKind::Exception, handlers[1], THandlerMode::MainThread, 1);
    RegisterExceptionHandler(THandlerListKind::Exception, handlers[2],
                             THandlerMode::MainThreadOrHere, 1);
    RegisterMainThreadWindow();

    std::atomic<bool> done{false};
    std::thread worker([&] {
        HandleException(TExceptionKind::Exception, nullptr, 0, true, 0, 0, nullptr,
                        SourceShowException, 0, 0, nullptr);
        done = true;
    });
    processEventsUntil(done);
    worker.join();
    EXPECT_EQ(log_.Text(), "mode0@other mode1@main mode2@main box finish0");

    // A main thread that does not answer within the probe's time: mode 2 runs here instead.
    EventLog blocked;
    log = &blocked;
    // Report joins on the main thread, so the main thread processes no events: mode1 is skipped
    // entirely and mode2 runs on the handling thread.
    Report(TExceptionKind::Exception, true);
    EXPECT_EQ(blocked.Text(), "mode0@other mode2@other box finish0");

    // The failing main thread keeps its events running while it waits.
    EventLog failingMain;
    log = &failingMain;
    // The timer goes with the test, also when the wait fails to run it.
    bool timerFired = false;
    QObject timerContext;
    QTimer::singleShot(0, &timerContext, [&] { timerFired = true; });
    // Called on the main thread itself. The zero-delay timer can only fire if the main thread's
    // events are processed while it waits, and mode1 and mode2 still run there.
    HandleException(TExceptionKind::Exception, nullptr, 0, true, 0, 0, nullptr, SourceShowException,
                    0, 0, nullptr);
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(failingMain.Text(), "mode0@other mode1@main mode2@main box finish0");

    UnregisterMainThreadWindow();
    // The handlers use recordWhere with their own objects, so TearDown's list does not cover them.
    for (const auto& handler : handlers) {
        UnregisterExceptionHandler(THandlerListKind::Exception, handler);
    }
}

// Logs only Freeze reports, with their source number.
void recordFreeze(std::uint8_t, TIQEException& exception, bool&) {
    if (exception.Kind() == TExceptionKind::Freeze) {
        log->Add("freeze" + std::to_string(exception.Source()));
    }
}

// Counts "freeze1" tokens only; searching on from at + 1 finds each one, including adjacent ones.
std::size_t freezesIn(EventLog& events) {
    const std::string text = events.Text();
    std::size_t count = 0;
    for (auto at = text.find("freeze1"); at != std::string::npos;
         at = text.find("freeze1", at + 1)) {
        ++count;
    }
    return count;
}

// Blocks the main thread until the condition holds, for thirty seconds at most.
template <class Condition> void blockMainThreadUntil(Condition condition) {
    // Polls every 10 ms for at most 3000 rounds, about thirty seconds, and holds the caller's
    // thread, here the main thread, the whole time.
    for (int i = 0; i < 3000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Intervals counted by hand, as the watchdog thread counts them after each sleep.
TEST(FreezeRules, TenMissesMakeAFreezeAndEachFreezeLengthensTheIntervalByHalf) {
    // A timeout of 60000 gives a 6000 interval, one tenth. Ten misses in a row make a freeze, and
    // each freeze raises the interval by half: 6000 to 9000 to 13500.
    TFreezeRules rules(60000);
    const auto missesUntilFreeze = [&rules] {
        // Counts Judge calls up to and including the one that reports a freeze, capped at 100 so
        // that a broken rule ends the loop.
        int misses = 1;
        while (!rules.Judge(false) && misses < 100) {
            ++misses;
        }
        return misses;
    };
    EXPECT_EQ(rules.Interval(), 6000);
    EXPECT_EQ(missesUntilFreeze(), 10);
    EXPECT_EQ(rules.Interval(), 9000);
    EXPECT_EQ(missesUntilFreeze(), 10);
    EXPECT_EQ(rules.Interval(), 13500);

    // A reply brings back the first interval and starts the count again; so does clearing.
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(rules.Judge(false));
    }
    EXPECT_FALSE(rules.Judge(true));
    EXPECT_EQ(rules.Interval(), 6000);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(rules.Judge(false));
    }
    rules.ClearMisses();
    EXPECT_EQ(missesUntilFreeze(), 10);

    // A timeout too short for a tenth of it to be a sleep still leaves one.
    EXPECT_EQ(TFreezeRules(50).Interval(), 10);
}

// FreezeTimeout 200 ms. A start-up that lets events through now and then, as behind a splash
// screen, is no freeze however long its steps take; once the main loop runs, a blocked main
// thread is one, and pauses keep it from counting.
TEST_F(HandlingFlow, FreezeWatchdogCountsOnlyOnceTheMainLoopRuns) {
    registerInPhases(THandlerListKind::Exception, recordFreeze, {1});
    // Watchdog with a 200 ms timeout. Before exec, the main thread lets events through only every
    // 500 ms, and still no freeze is counted.
    StartFreezeWatchdog(200);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(freezesIn(log_), 0u);

    // Runs once TReporterApplication::exec has started the main loop. It blocks the main thread
    // until a freeze appears, then pauses twice. After one resume, 600 ms pass with no new freeze.
    // The second resume lets blocking count again until another freeze appears, and then the loop
    // quits.
    QTimer::singleShot(100, [this] {
        blockMainThreadUntil([this] { return freezesIn(log_) > 0; });
        // Two pauses need two resumes.
        PauseFreezeWatchdog(true);
        PauseFreezeWatchdog(true);
        PauseFreezeWatchdog(false);
        const std::size_t beforePause = freezesIn(log_);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(freezesIn(log_), beforePause);
        PauseFreezeWatchdog(false);
        blockMainThreadUntil([&] { return freezesIn(log_) > beforePause; });
        QCoreApplication::quit();
    });
    TReporterApplication::exec();
    // At least two freezes: one before the pause and one after it.
    EXPECT_GE(freezesIn(log_), 2u);
    StopFreezeWatchdog();
    UnregisterExceptionHandler(THandlerListKind::Exception, {recordFreeze});
}

// A quit while a freeze report waits for its box does not wait for the box.
TEST_F(HandlingFlow, FreezeWatchdogStopsWhileItsReportsBoxIsOpen) {
    std::atomic<bool> boxOpen{false};
    std::atomic<bool> closeBox{false};
    services_.report->showException.Set([&](TIQEException&) {
        boxOpen = true;
        while (!closeBox) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Counting starts right away here, without exec.
    StartFreezeWatchdog(200);
    StartFreezeCounting();
    blockMainThreadUntil([&] { return boxOpen.load(); });
    ASSERT_TRUE(boxOpen);
    // A stop that waits for the box gets it closed after a while: the test fails, never hangs.
    std::jthread boxCloser([&](std::stop_token stop) {
        for (int i = 0; i < 3000 && !stop.stop_requested(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        closeBox = true;
    });
    const auto start = std::chrono::steady_clock::now();
    StopFreezeWatchdog();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15))
        << "ended long before the box was closed";
    boxCloser.request_stop();
    boxCloser.join();

    // The report goes on to its end once the box closes, and the watchdog left behind with
    // it counts no more.
    closeBox = true;
    // After the box closes, the report reaches its finish. The 400 ms that follow must add no
    // token, as the watchdog no longer counts; the box logs nothing here, so "finish0" is all
    // there is.
    blockMainThreadUntil([this] { return log_.Text().find("finish0") != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(log_.Text(), "finish0");
}

// The bound is reached only by a failing test: long enough for a loaded machine.
template <class Condition> bool eventually(Condition condition) {
    // Polls every 2 ms for up to 30 s and returns the condition's last value, so a caller can
    // assert on it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

TEST(ThreadPause, WorkerWithAnEventLoopStopsBeforeItsNextEventUntilResumed) {
    // Installed before any pause so the worker's event loop checks for pauses.
    InstallThreadPauseCheck();
    QThread worker;
    QObject target;
    // Moving the target makes the queued lambda run on the worker's event loop.
    target.moveToThread(&worker);
    worker.start();
    std::atomic<int> handled{0};
    const auto postEvent = [&] {
        QMetaObject::invokeMethod(
            &target, [&] { ++handled; }, Qt::QueuedConnection);
    };
    postEvent();
    ASSERT_TRUE(eventually([&] { return handled == 1; }));

    const auto mainThread = static_cast<TThreadId>(::getpid());
    // Pauses every thread except the main thread; the worker stops before its next event, so
    // handled stays 1 for 200 ms.
    PauseOtherThreads(true, mainThread);
    postEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(handled, 1);
    PauseOtherThreads(false, mainThread);
    EXPECT_TRUE(eventually([&] { return handled == 2; }));

    // The worker stops before target is destroyed, so no queued call can reach a destroyed object.
    worker.quit();
    worker.wait();
}

TEST(ThreadPause, MainThreadStopsAtItsReceiverAndGoesOnWhenReleased) {
    // The main thread pauses at its receiver, which needs the registered window.
    RegisterMainThreadWindow();
    std::atomic<int> ticks{0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    std::atomic<bool> done{false};
    int ticksWhilePaused = -1;
    bool releasedTicked = false;
    std::thread handling([&] {
        // Pauses all threads except this one, including the main thread, which is inside
        // processEventsUntil. After 100 ms to settle, no tick may arrive in 200 ms.
        PauseOtherThreads(true, CurrentThreadId());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int before = ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ticksWhilePaused = ticks - before;
        // Released for a while (as for a handler pass in the main thread), then paused again.
        ReleaseMainThread();
        releasedTicked = eventually([&] { return ticks > before + 2; });
        RepauseMainThread();
        PauseOtherThreads(false, CurrentThreadId());
        done = true;
    });
    processEventsUntil(done);
    handling.join();
    EXPECT_EQ(ticksWhilePaused, 0);
    EXPECT_TRUE(releasedTicked);
    UnregisterMainThreadWindow();
}

// Last: the application stays told to quit for the rest of the program.
TEST_F(HandlingFlow, QuitWhileTheMainThreadWaitsEndsTheWait) {
    std::atomic<bool> boxClosed{false};
    std::atomic<bool> closeBox{false};
    services_.report->showException.Set([&](TIQEException&) {
        while (!closeBox) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        boxClosed = true;
    });
    // The exit fires 50 ms in, while the main thread waits inside HandleException. It must end
    // that wait even though the box is still open.
    QTimer::singleShot(50, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    HandleException(TExceptionKind::Exception, nullptr, 0, true, 0, 0, nullptr, SourceShowException,
                    0, 0, nullptr);
    EXPECT_FALSE(boxClosed);
    closeBox = true;
    EXPECT_TRUE(eventually([&] { return boxClosed.load(); }));
    // The handling thread is stopped before TearDown, after the box has closed.
    StopHandleExceptionThread();
    // The quit ends every later event loop at once until the application's own loop has run.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace
