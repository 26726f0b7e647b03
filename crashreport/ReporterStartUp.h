#pragma once

struct ReporterServices;

// Installs the crash reporter before the application object exists: the settings, the
// take-over after a restart, the thread-name table, the hooks, the handling thread, the
// emergency reserve, the stack tracer and the report plug-ins. The application object
// (TReporterApplication) adds the rest. ShutDown undoes it in the reverse order; repeated
// calls do nothing. Returns the services it made, for the application object to add its own;
// nullptr when the settings leave the reporter off.
ReporterServices* StartUp(int argc, char** argv);
void ShutDown();
// Told the name of each installation step once it is done ("fault hooks", ...): a program
// that must fail at a given moment of the installation hooks in here.
using TStartUpStepObserver = void (*)(const char* step);
void SetStartUpStepObserver(TStartUpStepObserver observer);

// The editor's installation: StartUp now, ShutDown at the end of main.
class TReporterInstallation {
public:
    TReporterInstallation(int argc, char** argv) : services_(StartUp(argc, argv)) {}
    ~TReporterInstallation() { ShutDown(); }
    TReporterInstallation(const TReporterInstallation&) = delete;
    TReporterInstallation& operator=(const TReporterInstallation&) = delete;

    ReporterServices* services() const { return services_; }

private:
    ReporterServices* services_;
};
