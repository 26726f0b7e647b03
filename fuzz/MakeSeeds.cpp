// Writes the seed corpora of the harnesses from the program's own writers and files: projects,
// a settings file, the sample pictures, compressed and enciphered strings
// some of this program's code, and ".jdbg" and TD32 files from the test writers. Usage: fuzz_seeds
// <folder>; one subfolder per harness.
#include "FuzzEngine.h"
#include "StringContainer.h"
#include "crashreport/toolkit/files/QelCrypt.h"
#include "engine/DocumentProject.h"
#include "engine/Gr32Png2.h"
#include "engine/ProjectFile.h"
#include "engine/SettingsFile.h"
#include "tests/common/DebugFileWriters.h"

#include <QDir>
#include <QFile>
#include <cstring>
#include <iostream>

namespace {

// The corpus folder from the command line. main sets it before any seed is written, and every
// subfolder path is built from it.
QString root;

// Creates the harness's subfolder on every call. A failed open or a short write throws, and main
// turns that into exit code 1.
void writeSeed(const QString& harness, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(root + "/" + harness);
    QFile file(root + "/" + harness + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
}

// An unreadable file gives empty bytes, not an error, so writeSeed then writes an empty seed.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void projectSeeds(const QString& scratch) {
    Vars& v = vars();
    // The sprite sheet with its sample layers and icon, and a small custom grid: the larger
    // modes only slow the fuzzer down.
    for (const TImageMode mode : {imSpriteSheet, imCustom}) {
        // The same steps as FuzzView's mode change: the setting, the geometry, a selection of one
        // '0' per cell, then a fresh project.
        v.services.appSettings.imageMode = mode;
        applyGeometry(mode == imCustom ? customGeometry(2, 2, {10, 10}) : geometryOfMode(mode));
        v.doc.selectedSubImages.assign(std::size_t((v.doc.lastCell.x + 1) * (v.doc.lastCell.y + 1)),
                                       '0');
        // startEngine turned sample layers off. They are turned on here so that the saved projects
        // carry layer content.
        v.services.appSettings.createSampleLayers = true;
        v.doc.project = newDocumentProject(v);
        v.doc.project->addLayer("Second layer", true, true, false);
        // saveProject only writes to a path, so the project is saved to scratch and its bytes are
        // copied into the corpus.
        const std::string path = (scratch + "/seed.vlp").toStdString();
        if (!saveProject(*v.doc.project, path)) {
            throw std::runtime_error("cannot save a seed project");
        }
        // The mode's number is in the name, so the two saves get separate seeds.
        writeSeed("project", QString("mode%1.vlp").arg(int(mode)),
                  fileBytes(QString::fromStdString(path)));
    }
}

void settingsSeeds(const QString& scratch) {
    TAppSettings settings;
    setSettingsDefaults(settings, scratch.toStdString() + "/");
    // One layout record goes into the file, so the seed also exercises the layout part of the
    // settings file.
    TLayoutRecord dock;
    dock.name = "SpTBXToolWindow5";
    dock.dockName = "SpTBXMultiDock1";
    dock.width = 200;
    dock.height = 300;
    dock.visible = true;
    const std::string path = (scratch + "/settings.dat").toStdString();
    saveSettingsFile(path, settings, {dock});
    writeSeed("settings", "defaults.dat", fileBytes(QString::fromStdString(path)));
}

void pngSeeds() {
    for (const QString& name : QDir(":/samples").entryList({"*.png"})) {
        writeSeed("png", name, fileBytes(":/samples/" + name));
    }
    // A 7 by 5 picture of one opaque colour with a single transparent pixel at (2, 2), so the
    // written PNG has to mark transparency.
    Bitmap32 keyed(7, 5, 0xFF336699);
    keyed.setPixel(2, 2, transparentWhite);
    writeSeed("png", "keyed.png", encodeBitmapPng(keyed));
}

void stringSeeds() {
    const std::string text = "Stack trace of the main thread: 0040112C, 004011A0";
    writeSeed("inflate", "container", QByteArray::fromStdString(stringContainer(text)));
    // The 12 bytes cut below are the container's three 4-byte values. What remains is raw deflate
    // data for UncompressBuffer. The 3000 'x' make that data longer than a trivial block.
    const std::string report = stringContainer(std::string(3000, 'x') + text);
    writeSeed("inflate", "raw-deflate", QByteArray::fromStdString(report.substr(12)));

    writeSeed("crypt", "base64", QByteArray::fromStdString(Base64Encode(text)));
    std::string ciphered = text;
    EncryptString(ciphered, "key");
    // CryptFuzzer reads the first byte as the password length. Here 3 takes "key" as the password,
    // and the rest is the ciphertext.
    writeSeed("crypt", "password-and-text", QByteArray::fromStdString("\x03key" + ciphered));
}

// Code of this program, 64-bit, after the mode byte; and the same bytes read as 32-bit code.
void codeSeeds() {
    // The seed bytes are taken from this program's own machine code, starting at loadProject's
    // entry.
    const auto* code = reinterpret_cast<const char*>(&loadProject);
    // DisAsmFuzzer looks only at bit 0 of the first byte: 1 selects 64-bit code and 0 selects
    // 32-bit code.
    for (const char mode : {'\x01', '\x00'}) {
        QByteArray bytes(1, mode);
        bytes.append(code, 512);
        writeSeed("disasm", mode ? "code64" : "code32", bytes);
    }
}

void debugFileSeeds() {
    using namespace debugfiles;
    for (const JdbgEncoding encoding : {JdbgEncoding::Packed, JdbgEncoding::Xor}) {
        const std::string file =
            jdbgFile({{0x0, "System"}, {0x100, "Main"}},
                     {{0x10, "System", "Init"}, {0x120, "Main.TForm1", "Click"}},
                     {{0x100, 10}, {0x120, 20}}, encoding);
        writeSeed("jdbg", encoding == JdbgEncoding::Xor ? "xor.jdbg" : "packed.jdbg",
                  QByteArray::fromStdString(file));
    }
    Td32Writer w;
    w.module("Main.pas", {{1, 0x0, 0x200}, {2, 0x10, 0x40}});
    w.sourceModule("Main.pas", {{1, {{0x0, 10}, {0x20, 11}}}});
    w.symbols(0x129, {{0x205, 1, 0x0, "Main"}, {0x204, 1, 0x20, "Main.Helper"}});
    w.symbols(0x125, {{0x205, 1, 0x40, "Aligned"}});
    // The same TD32 data is written twice: bare for ReadTd32Data, and inside a PE image for the
    // debug directory lookup.
    const std::string td32 = w.build();
    writeSeed("tds", "plain.tds", QByteArray::fromStdString(td32));
    writeSeed("tds", "pe-image.tds", QByteArray::fromStdString(peImageWithTd32(td32)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <folder>\n";
        return 2;
    }
    // The engine starts first because the project and settings writers use its globals. Its
    // private folder serves as scratch space.
    const QString scratch = startEngine().path();
    root = QString::fromLocal8Bit(argv[1]);
    // Every failure in the writers throws and ends the run with exit code 1. Bad usage gives exit
    // code 2 instead.
    try {
        projectSeeds(scratch);
        settingsSeeds(scratch);
        pngSeeds();
        stringSeeds();
        codeSeeds();
        debugFileSeeds();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
