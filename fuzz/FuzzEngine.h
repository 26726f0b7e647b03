#pragma once

#include "engine/DocumentProject.h"
#include "engine/ImageModes.h"
#include "engine/NullEngineView.h"
#include "engine/Vars.h"
#include "engine/VlProj.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// The engine as the editor starts it, on the offscreen platform, with the mode change that the
// main window supplies; files go to a private folder.
inline const QTemporaryDir& fuzzFolder() {
    static QTemporaryDir folder;
    return folder;
}

inline std::string fuzzPath(const char* name) {
    return fuzzFolder().filePath(name).toStdString();
}

// Puts the input where the loader under test reads its file; returns the file's path.
inline std::string writeFuzzInput(const char* name, const std::uint8_t* data, std::size_t size) {
    QFile file(fuzzFolder().filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return fuzzPath(name);
}

// The main window's mode change, as far as the loaders can see it.
class FuzzView final : public NullEngineView {
public:
    void refreshAfterModeChange(bool) override {
        Vars& v = vars();
        const auto mode = TImageMode(v.services.appSettings.imageMode);
        applyGeometry(mode == imCustom ? customGeometry(v.doc.lastCell.x + 1, v.doc.lastCell.y + 1,
                                                        v.doc.cellSize)
                                       : geometryOfMode(mode));
        v.doc.selectedSubImages.assign(std::size_t((v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1)),
                                       '0');
        v.doc.project = newDocumentProject(v);
    }
};

inline const QTemporaryDir& startEngine() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    const QTemporaryDir& folder = fuzzFolder();
    initGlobals(folder.path().toStdString() + "/");
    Vars& v = vars();
    v.services.appSettings.createSampleLayers = false;
    static FuzzView view;
    setEngineView(&view);
    applyGeometry(geometryOfMode(imSpriteSheet));
    v.doc.project = newDocumentProject(v);
    return folder;
}
