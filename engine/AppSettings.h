#pragma once

#include "engine/Types.h"

#include <cstdint>
#include <string>

enum TImageMode : std::uint8_t {
    imSpriteSheet = 0,
    imAnimation = 1,
    imTileSet = 2,
    imCustom = 3,
};

// A window's place on the display: coordinates and sizes there are 16-bit.
inline constexpr std::int32_t windowCoordinateMin = -32768;
inline constexpr std::int32_t windowCoordinateMax = 32767;

// Every user setting of the editor. The byte layout of the settings file is fixed by its codec;
// text fields hold at most 255 bytes there. The member initialisers are the values of a record
// before `initGlobals` sets its defaults.
struct TAppSettings {
    std::string mainFormName;
    std::int32_t windowLeft = 0;
    std::int32_t windowTop = 0;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    std::uint8_t windowState = 0; // 0 normal, 1 minimised, 2 maximised
    std::int32_t zoomLevel = 0;
    TColor primaryColor = 0;
    TColor secondaryColor = 0;
    bool updateOnStart = false;
    bool updateEvery10Min = false;
    std::int32_t boardScrollX = 0;
    std::int32_t boardScrollY = 0;
    TColor alphaColor = 0;
    std::int32_t brushSize = 0;
    bool showGrid = false;
    TColor gridColor = 0;
    bool brushAfterColorSelect = false;
    bool alphaOnRightClick = false;
    bool filterOnlyCurrentColor = false;
    TColor mixerColor1 = 0;
    TColor mixerColor2 = 0;
    bool showTipsOnStart = false;
    std::int32_t mixerSteps = 0;
    bool useLayersForIcon = false;
    bool hideHints = false;
    bool defaultCursorOnly = false;
    bool fileTypeLinked = false;
    std::int32_t animBackground = 0;
    std::string lastOpenPath;
    std::string lastSaveAsPath;
    std::int32_t gradeRange = 0;
    bool gradeTwoByTwo = false;
    bool createSampleLayers = false;
    std::string lastSeenVersion;
    std::string lastIconImportPath;
    std::string lastIconExportPath;
    std::string lastImageImportPath;
    std::string lastImageExportPath;
    bool attachWindows = false;
    std::int32_t reserved = -1; // not interpreted; written back as read
    std::string webUserName;
    std::string webPassword;
    std::uint8_t imageMode = imSpriteSheet;
    bool hideTileBackground = false;
    std::int32_t statsTotalTime = 0;
    bool showWorkTime = false;
    std::string statsId;
    std::string statsHash;
};
