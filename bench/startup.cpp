// Start-up to the main window on screen, under Xvfb with a window manager: the editor against
// Debian's small pixel editor, median of 5 starts each, and both resident sizes when idle.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 5;

QProcessEnvironment displayEnvironment(const QString& display, const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

bool runQuiet(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
              QByteArray* out = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

struct Start {
    double ms = 0;
    long rssKiB = 0;
};

// Starts the program and waits until a visible window whose title matches is mapped.
Start startOnce(const QString& program, const QString& titlePattern, const QProcessEnvironment& env,
                bool measureMemory) {
    QProcess editor;
    editor.setProcessEnvironment(env);
    editor.setStandardOutputFile(QProcess::nullDevice());
    editor.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    editor.start(program, {});
    editor.waitForStarted();
    QByteArray found;
    while (clock.elapsed() < 60000) {
        if (runQuiet(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", titlePattern},
                     env, &found) &&
            !found.trimmed().isEmpty()) {
            break;
        }
    }
    Start start{double(clock.nsecsElapsed()) / 1e6, 0};
    if (measureMemory) {
        QThread::sleep(3);
        start.rssKiB = residentKiB(editor.processId());
    }
    editor.terminate();
    if (!editor.waitForFinished(5000)) {
        editor.kill();
        editor.waitForFinished(5000);
    }
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir runtime;
    QTemporaryDir folder;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A copy of its own keeps the editor's settings out of the build folder.
    const QString editor = folder.path() + QStringLiteral("/tamberly");
    QFile::copy(QStringLiteral(TAMBERLY_EXE), editor);

    const QString display =
        QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 100);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    const QProcessEnvironment env = displayEnvironment(display, runtime.path());
    for (int i = 0; i < 100 && !runQuiet(QStringLiteral("xwininfo"), {"-root"}, env); ++i) {
        QThread::msleep(50);
    }
    QProcess openbox;
    openbox.setProcessEnvironment(env);
    openbox.start(QStringLiteral("openbox"), {});
    QThread::msleep(500);

    struct Program {
        const char* name;
        QString path;
        QString title;
        std::vector<double> ms{};
        long rssKiB = 0;
    };
    Program programs[] = {{"tamberly", editor, QStringLiteral("Tamberly 3000 .Beta")},
                          {"mtpaint", QStringLiteral("mtpaint"), QStringLiteral("mtPaint")}};
    for (Program& p : programs) {
        startOnce(p.path, p.title, env, false); // first start: settings, caches
        for (int i = 0; i < runs; ++i) {
            p.ms.push_back(startOnce(p.path, p.title, env, false).ms);
        }
        p.rssKiB = startOnce(p.path, p.title, env, true).rssKiB;
        std::printf("%-9s start-up to window: median %.1f ms of %d; resident when idle %ld KiB\n",
                    p.name, median(p.ms), runs, p.rssKiB);
    }
    std::printf("ratio start-up tamberly / mtpaint = %.2f (goal within 1.5)\n",
                median(programs[0].ms) / median(programs[1].ms));
    openbox.terminate();
    openbox.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}
