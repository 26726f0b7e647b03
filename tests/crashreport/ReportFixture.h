/*
 * Gives report tests a registered settings resource and services whose header sources return
 * constants, so reports built from them read the same each run. The constructor registers the
 * settings under the fixed module before building TIQESettings from it, and the destructor
 * unregisters them. Request() builds a failure tied to the same services. Gate lets one thread
 * wait until another has looked at a report half-way through.
 */
#pragma once

#include "SettingsStream.h"
#include "crashreport/report/BugReportHeader.h"
#include "crashreport/report/QEException.h"
#include "crashreport/report/ReportServices.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>

// Settings of a test module and services with fixed header sources, for reports that read the
// same every run.
class ReportFixture {
public:
    // The module under which the settings are registered, built and later unregistered.
    static constexpr std::uintptr_t module = 0x4E;

    explicit ReportFixture(
        const SettingsStream& settings,
        std::shared_ptr<TReportServices> services = std::make_shared<TReportServices>())
        : services_(std::move(services)) {
        // Registration must come first, because the settings object below is built from this
        // module.
        RegisterSettingsResource(module, settings.End());
        settings_ = std::make_shared<TIQESettings>(module, true);
        services_->headerSources.Set(FixedSources());
    }
    ~ReportFixture() { UnregisterSettingsResource(module); }

    static THeaderSources FixedSources() {
        THeaderSources s;
        s.computerName = [] { return "builder"; };
        s.userName = [] { return "pat"; };
        s.operatingSystem = [] { return "Debian GNU/Linux 12 (bookworm) build 6.1.0"; };
        s.systemLanguage = [] { return "English"; };
        // 90061 seconds is 1 day, 1 hour, 1 minute and 1 second.
        s.systemUpSeconds = [] { return std::optional<std::int64_t>(90061); };
        s.programUpMilliseconds = [] { return std::int64_t{61500}; };
        // Only two of the four processors have a model name, and that name holds a double space.
        s.cpuInfo = [] {
            return "processor\t: 0\nmodel name\t: Some  CPU 3000\nprocessor\t: 1\n"
                   "model name\t: Some  CPU 3000\nprocessor\t: 2\nprocessor\t: 3\n";
        };
        s.memInfo = [] { return "MemTotal: 2048000 kB\nMemAvailable: 1023999 kB\n"; };
        s.freeDiskSpace = [] { return "(/) 12 GB"; };
        s.displayMode = [] { return "1920x1080, 24 bit"; };
        s.processId = [] { return 42u; };
        s.allocatedMemory = [] { return std::int64_t{1023}; };
        s.commandLine = [] { return std::vector<std::string>{"tamberly", "--open", "a.vlp"}; };
        s.executablePath = [] { return "/opt/tamberly/tamberly"; };
        s.executableDateTime = [] { return "2026-03-01 10:00"; };
        s.compiledWith = "GCC test";
        return s;
    }

    // A failure with these services.
    TExceptionRequest Request() const {
        TExceptionRequest request;
        request.services = services_;
        // The message spans two lines and holds a double space.
        request.object = std::make_exception_ptr(std::runtime_error("first line\r\nsecond  line"));
        request.exceptAddr = 0x401000;
        request.time = TLocalTime{2026, 3, 4, 5, 6, 7, 8};
        return request;
    }

    std::shared_ptr<TIQESettings> settings_;
    std::shared_ptr<TReportServices> services_;
};

// A gate a test opens when it has looked at the report half-way.
class Gate {
public:
    // Setting the flag under the lock means a waiter cannot miss it between its check and its
    // wait.
    void Open() {
        const std::lock_guard guard(lock_);
        open_ = true;
        signal_.notify_all();
    }
    void Wait() {
        std::unique_lock guard(lock_);
        // The predicate makes Wait return at once if Open came first, and guards against spurious
        // wakeups. Once opened, the gate stays open.
        signal_.wait(guard, [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool open_ = false;
};
