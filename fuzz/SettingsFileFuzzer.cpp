// The settings file on any bytes; what it loads saves and loads back the same, undamaged.
#include "FuzzCheck.h"
#include "FuzzEngine.h"
#include "engine/SettingsFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = writeFuzzInput("settings.dat", data, size);
    TAppSettings settings;
    setSettingsDefaults(settings, fuzzFolder().path().toStdString() + "/");
    std::vector<TLayoutRecord> layouts;
    if (!loadSettingsFile(input, settings, layouts)) {
        return 0;
    }
    saveSettingsFile(fuzzPath("saved.dat"), settings, layouts);
    TAppSettings again;
    setSettingsDefaults(again, fuzzFolder().path().toStdString() + "/");
    std::vector<TLayoutRecord> layoutsAgain;
    const SettingsFileRead reread = loadSettingsFile(fuzzPath("saved.dat"), again, layoutsAgain);
    fuzzCheck(reread.existed && !reread.damaged, "saved settings load whole");
    // Compared as the file holds them: a text read as Windows-1252 from an older file may take
    // more than its 255-byte field as UTF-8 and is cut when it is written.
    fuzzCheck(encodeSettingsRecord(settings) == encodeSettingsRecord(again), "settings record");
    fuzzCheck(layouts.size() == layoutsAgain.size(), "layout count");
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        fuzzCheck(encodeLayoutRecord(layouts[i]) == encodeLayoutRecord(layoutsAgain[i]),
                  "layout records");
    }
    return 0;
}
