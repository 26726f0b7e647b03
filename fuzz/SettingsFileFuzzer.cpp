// The settings file on any bytes; what it loads saves and loads back the same.
#include "FuzzCheck.h"
#include "FuzzEngine.h"
#include "app/SettingsFile.h"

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
    fuzzCheck(loadSettingsFile(fuzzPath("saved.dat"), again, layoutsAgain), "saved settings load");
    fuzzCheck(encodeSettingsRecord(settings) == encodeSettingsRecord(again), "settings record");
    fuzzCheck(layouts == layoutsAgain, "layout records");
    return 0;
}
