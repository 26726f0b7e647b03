// The updater's check of a 500-file list in which nothing changed (list request, name checks
// and the MD5 of every installed file) against md5sum over the same files in the same run.
#include "BenchRatio.h"
#include "engine/LogLines.h"
#include "web/MyUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

namespace {

constexpr int fileCount = 500;

// A program folder of files between 4 and 256 KiB, the service's list naming them all with
// their digests, and the stand-in service serving that list on 127.0.0.1.
struct Installation {
    // Writes 500 files of seeded random bytes, lists each as name@md5hex; for the service to
    // serve, then starts the service and reads its port.
    Installation() {
        QDir().mkpath(folder.filePath("program/lib"));
        std::mt19937 random(7);
        std::string list;
        for (int i = 0; i < fileCount; ++i) {
            // Odd indices go under lib/, e.g. 1 gives lib/part1.so and 0 gives data0.bin; lib was
            // made above so these files can be created.
            const QString name = QString(i % 2 ? "lib/part%1.so" : "data%1.bin").arg(i);
            // Sizes run from 4,096 to 262,143 bytes.
            QByteArray bytes(int(4096 + random() % (252 * 1024)), '\0');
            for (char& c : bytes) {
                c = char(random());
            }
            QFile f(folder.filePath("program/" + name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            // Absolute paths, handed as they are to md5sum.
            names << f.fileName();
            list += name.toStdString() + "@" +
                    QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString() +
                    ";";
        }
        QFile listFile(folder.filePath("service/files.list"));
        QDir().mkpath(folder.filePath("service"));
        listFile.open(QIODevice::WriteOnly);
        listFile.write(list.data(), qint64(list.size()));
        listFile.close();

        service.start("/usr/bin/python3",
                      {QStringLiteral(TAMBERLY_STAND_IN), "--api-key", "k", "--updater-password",
                       "p", "--files", folder.filePath("service"), "--deadline", "600"});
        // Waits up to 20 s for the service's first line, drops its first five characters and
        // parses the rest as the port, which is 0 if parsing fails.
        service.waitForReadyRead(20000);
        port = service.readLine().trimmed().mid(5).toInt();
    }
    ~Installation() {
        // Killed and awaited so the service does not outlive the run; the temporary folder is
        // removed afterwards with its member.
        service.kill();
        service.waitForFinished();
    }

    UpdaterConfig config() const {
        return {"http://127.0.0.1:" + std::to_string(port) + "/software/tm/updater",
                folder.filePath("program").toStdString() + "/",
                "files.php",
                1,
                "updater",
                "p"};
    }

    QTemporaryDir folder;
    QStringList names;
    QProcess service;
    int port = 0;
};

Installation& installation() {
    static Installation i;
    return i;
}

void BM_UpdaterCheckUnchanged(benchmark::State& state) {
    Installation& inst = installation();
    for (auto _ : state) {
        LogLines log;
        // A fresh updater and log every pass, so nothing carries over between checks.
        TMyUpdate update(inst.config(), log);
        update.Execute();
        // A pass counts only if no update is ready and the log ends with the nothing-updated line;
        // anything else marks the run failed.
        if (update.UpdateReady() || log.snapshot().back() != "-> Done. Nothing updated.") {
            state.SkipWithError("the check did not run through");
        }
    }
}

void BM_Md5sumSameFiles(benchmark::State& state) {
    Installation& inst = installation();
    for (auto _ : state) {
        QProcess md5sum;
        // Starting md5sum is inside the timing of every pass.
        md5sum.start("md5sum", inst.names);
        md5sum.waitForFinished(-1);
        benchmark::DoNotOptimize(md5sum.readAllStandardOutput());
    }
}

} // namespace

BENCHMARK(BM_UpdaterCheckUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sumSameFiles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, {{"BM_UpdaterCheckUnchanged", "BM_Md5sumSameFiles"}});
}
