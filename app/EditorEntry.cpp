/*
 * Starts the editor: it requires a named display, lets InstanceChannel decide whether a running
 * copy takes the arguments, then builds the application, splash, main window and custom format
 * dialog and runs the event loop. The application object can be made early by the busy-copy wait,
 * and the later steps reuse that same optional instead of making a second one. Fontconfig starts
 * on its own thread while the splash is drawn and is joined before the main window is built. When
 * a channel is kept, it forwards each message to the main window's WMCopyData and is released once
 * the loop ends.
 */
#include "app/EditorEntry.h"

#include "app/BusyCopyQuestion.h"
#include "app/CustomFormatDialog.h"
#include "app/InstanceChannel.h"
#include "app/MainWindow.h"
#include "app/SplashScreen.h"
#include "app/TerminationSignal.h"
#include "crashreport/ReporterApplication.h"
#include "engine/ProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Only checks that one of the three variables is non-empty; no connection to a display is tried
// here.
bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Starts at 1 to skip argv[0], the program itself; decodeName turns each local 8-bit argument into
// a QString.
QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
    }
    return arguments;
}

} // namespace

int runEditor(int argc, char** argv, ReporterServices* reporter) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "tamberly: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    const QStringList arguments = programArguments(argc, argv);
    std::unique_ptr<InstanceChannel> channel;
    // The application object exists early only when a busy running copy must be reported.
    std::optional<TReporterApplication> application;
    // Runs only while claim waits on a busy copy; it makes the application on first use so
    // waitForBusyCopy has one to work with.
    const auto whileBusy = [&](const std::function<bool()>& answered) {
        if (!application) {
            application.emplace(argc, argv, reporter);
        }
        return waitForBusyCopy(answered);
    };
    // HandedOff and GaveUp end this process; Owner and Unavailable both go on to run the editor,
    // with the listen below only when claim left a channel.
    switch (InstanceChannel::claim(arguments, channel, whileBusy)) {
    case InstanceChannel::Outcome::HandedOff:
        return 0;
    case InstanceChannel::Outcome::GaveUp:
        return 1;
    case InstanceChannel::Outcome::Owner:
    case InstanceChannel::Outcome::Unavailable:
        break;
    }
    // Fontconfig reads its configuration and font caches while Qt starts, instead of when the
    // window measures its first text.
    std::jthread fontConfiguration([] { FcInit(); });

    // Reuses the object whileBusy may already have made, so the application is constructed at most
    // once.
    if (!application) {
        application.emplace(argc, argv, reporter);
    }
    QApplication::setApplicationName(QStringLiteral("Tamberly 3000"));
    auto splash = std::make_unique<TSplashScreen>();
    splash->show();
    // Events are processed before and after the repaint so the splash is drawn before the long
    // main window construction starts.
    QApplication::processEvents();
    splash->repaint();
    QApplication::processEvents();
    fontConfiguration.join();

    // The step callback writes into the splash during construction, so the splash is kept alive
    // until after this and reset only afterwards.
    TForm1 mainForm({arguments, defaultProgramFolder(),
                     [&splash](const QString& text) { splash->showStartupStep(text); }});
    if (channel) {
        channel->listen([&mainForm](std::uint32_t id, std::span<const std::uint8_t> payload) {
            return mainForm.WMCopyData(id, payload);
        });
    }
    closeOnTerminationSignal(mainForm);
    TForm3 customFormat;
    mainForm.setCustomFormatDialog(&customFormat);
    // The splash is removed before the event loop starts.
    splash.reset();
    const int exitCode = application->exec();
    // Locals are destroyed in reverse order, so mainForm would go before channel; resetting it
    // here stops the listen callback, which holds mainForm by reference, before mainForm is
    // destroyed.
    channel.reset();
    return exitCode;
}
