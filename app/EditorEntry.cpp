#include "app/EditorEntry.h"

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
#include <thread>

namespace {

bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
    }
    return arguments;
}

} // namespace

int runEditor(int argc, char** argv) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "tamberly: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    const QStringList arguments = programArguments(argc, argv);
    std::unique_ptr<InstanceChannel> channel;
    if (InstanceChannel::claim(arguments, channel) == InstanceChannel::Outcome::HandedOff) {
        return 0;
    }
    // Fontconfig reads its configuration and font caches while Qt starts, instead of when the
    // window measures its first text.
    std::jthread fontConfiguration([] { FcInit(); });

    TReporterApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tamberly 3000"));
    auto splash = std::make_unique<TSplashScreen>();
    splash->show();
    QApplication::processEvents();
    splash->repaint();
    QApplication::processEvents();
    fontConfiguration.join();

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
    splash.reset();
    const int exitCode = application.exec();
    channel.reset();
    return exitCode;
}
