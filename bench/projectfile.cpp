// Saving and loading a project of fifty 2400 x 2400 layers, against copying a file of the same
// size through user space (read + write) in the same run: five runs of each, taken in random
// turns, and their medians compared (a flush's time on this kind of machine swings by several
// times from one run to the next). The save flushes its file to disk before it takes the
// project's name, so its baseline is a copy written the same way; the load's copy is not
// flushed.
#include "engine/ProjectFile.h"

#include "BenchRatio.h"
#include "DenseLayers.h"
#include "engine/DocumentProject.h"
#include "engine/NullEngineView.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

constexpr int layerCount = 50;

// The main window's mode change, as far as loading a project needs it.
class BenchView final : public NullEngineView {
public:
    void refreshAfterModeChange(bool) override { vars().doc.project = newDocumentProject(vars()); }
};

// One project file on disk for all the measurements.
struct Fixture {
    Fixture() {
        TVLProject& project =
            makeDenseLayers(folder.path().toStdString() + "/", layerCount,
                            [](std::size_t p, int i) { return TColor32(p * 2654435761u + i); });
        setEngineView(&view);
        if (!saveProject(project, projectPath())) {
            std::abort();
        }
    }
    ~Fixture() { freeGlobals(); }

    std::string projectPath() const { return folder.filePath("bench.vlp").toStdString(); }
    QString copyPath() const { return folder.filePath("copy.bin"); }

    BenchView view;
    QTemporaryDir folder{QDir::tempPath() + "/tamberly-bench-XXXXXX"};
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

template <typename Output> void copyFile(const QString& from, Output& out) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::abort();
    }
    std::vector<char> buffer(8 << 20);
    qint64 n;
    while ((n = in.read(buffer.data(), qint64(buffer.size()))) > 0) {
        out.write(buffer.data(), n);
    }
}

void fiveRunsEach(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

void setFileBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() *
                            QFile(QString::fromStdString(fixture().projectPath())).size());
}

void BM_CopyProjectSizedFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QFile out(f.copyPath());
        copyFile(QString::fromStdString(f.projectPath()), out);
    }
    setFileBytes(state);
}
BENCHMARK(BM_CopyProjectSizedFile)->Apply(fiveRunsEach);

// Written beside its name, flushed to disk and renamed over it, the way the project is saved.
void BM_CopyProjectSizedFileFlushed(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QSaveFile out(f.copyPath());
        copyFile(QString::fromStdString(f.projectPath()), out);
        if (!out.commit()) {
            state.SkipWithError("flushed copy failed");
        }
    }
    setFileBytes(state);
}
BENCHMARK(BM_CopyProjectSizedFileFlushed)->Apply(fiveRunsEach);

void BM_SaveProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!saveProject(*vars().doc.project, f.projectPath())) {
            state.SkipWithError("save failed");
        }
    }
    setFileBytes(state);
}
BENCHMARK(BM_SaveProject)->Apply(fiveRunsEach);

void BM_LoadProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!loadProject(f.projectPath())) {
            state.SkipWithError("load failed");
        }
    }
    setFileBytes(state);
}
BENCHMARK(BM_LoadProject)->Apply(fiveRunsEach);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleaved);
    int count = int(arguments.size());
    const std::string copy = "BM_CopyProjectSizedFile/repeats:5/real_time_median";
    const std::string flushedCopy = "BM_CopyProjectSizedFileFlushed/repeats:5/real_time_median";
    return runWithRatios(count, arguments.data(),
                         {{"BM_SaveProject/repeats:5/real_time_median", flushedCopy, 2.0},
                          {"BM_LoadProject/repeats:5/real_time_median", copy, 1.5}});
}
