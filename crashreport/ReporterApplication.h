#pragma once

#include <QApplication>

struct ReporterServices;

// The application object of a program with the crash reporter: an exception that escapes an
// event handler is reported and the program goes on. While it exists, and when StartUp has
// installed the reporter, the main thread has its receiver, every thread with an event loop
// passes the pause point before each event, the freeze watchdog runs when the settings ask for
// it (counting from exec on), the crash-UI process starts once the event loop runs, and the
// report header knows the display mode.
class TReporterApplication : public QApplication {
    Q_OBJECT
public:
    // `services`: what StartUp returned.
    TReporterApplication(int& argc, char** argv, ReporterServices* services);
    ~TReporterApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
    // QApplication::exec; the freeze watchdog counts from the loop's first pass on.
    static int exec();

private:
    ReporterServices* services_ = nullptr; // StartUp's, when it installed the reporter
};
