// Saving and loading a project of fifty 2400 x 2400 layers, against copying a file of the same
// size through user space (read + write) in the same run.
#include "engine/ProjectFile.h"

#include "BenchRatio.h"
#include "DenseLayers.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

constexpr int layerCount = 50;

// One project file on disk for all three measurements.
struct Fixture {
    Fixture() {
        TVLProject& project =
            makeDenseLayers(folder.path().toStdString() + "/", layerCount,
                            [](std::size_t p, int i) { return TColor32(p * 2654435761u + i); });
        vars().refreshAfterModeChangeProc = [](bool) {
            vars().project = std::make_unique<TVLProject>();
        };
        if (!saveProject(project, projectPath())) {
            std::abort();
        }
    }
    ~Fixture() { freeGlobals(); }

    std::string projectPath() const { return folder.filePath("bench.vlp").toStdString(); }
    QString copyPath() const { return folder.filePath("copy.bin"); }

    QTemporaryDir folder{QDir::tempPath() + "/tamberly-bench-XXXXXX"};
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void copyFile(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::abort();
    }
    std::vector<char> buffer(8 << 20);
    qint64 n;
    while ((n = in.read(buffer.data(), qint64(buffer.size()))) > 0) {
        out.write(buffer.data(), n);
    }
}

void setFileBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() *
                            QFile(QString::fromStdString(fixture().projectPath())).size());
}

void BM_CopyProjectSizedFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        copyFile(QString::fromStdString(f.projectPath()), f.copyPath());
    }
    setFileBytes(state);
}
BENCHMARK(BM_CopyProjectSizedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!saveProject(*vars().project, f.projectPath())) {
            state.SkipWithError("save failed");
        }
    }
    setFileBytes(state);
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProject(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!loadProject(f.projectPath())) {
            state.SkipWithError("load failed");
        }
    }
    setFileBytes(state);
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"BM_SaveProject/real_time", "BM_CopyProjectSizedFile/real_time"},
                          {"BM_LoadProject/real_time", "BM_CopyProjectSizedFile/real_time"}});
}
