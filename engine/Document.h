#pragma once

#include "engine/Bitmap32.h"
#include "engine/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVLProject;

inline constexpr int tilePreviewColumns = 7;
inline constexpr int tilePreviewRows = 7;
inline constexpr int paletteColorCount = 400;
// [column][row]: the sheet tile (column, row) shown in that preview cell.
using TilePreviewGrid = std::array<std::array<TPoint, tilePreviewRows>, tilePreviewColumns>;

// The picture being edited: the project with its layers, the sheet geometry, the cells, the
// palette and the animation list that are saved with it, and the working bitmaps the tools
// draw on.
struct Document {
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::unique_ptr<TVLProject> project;

    TPoint imageSize{72, 128};
    TPoint cellSize{24, 32};
    TPoint lastCell{2, 3};
    TPoint currentCell{1, 2}; // (-1, -1): the icon is edited
    bool iconEdited() const { return currentCell == TPoint{-1, -1}; }
    TPoint animCell{0, 2};
    TPoint iconSize{32, 32};
    TPoint tileSize{32, 32};
    TPoint tilePreviewMaxIndex{6, 6};
    TilePreviewGrid tilePreviewGrid{};
    std::string selectedSubImages; // '1' or '0' per cell, row by row
    std::array<TColor, paletteColorCount> colorPalette{};
    std::int32_t workTime = 0;
    std::string projectId;
    bool iconMaskEnabled = true;

    std::vector<std::string> defaultAnimList;
    std::vector<std::string> animationList; // "#c.r@ms" entries of the Animation window

    // The working sheet and icon. A refresh redoes the working sheet and the composed sheet only
    // where something changed since the last one: `currentImage` was loaded from layer
    // `workingImageLayer` (uid, 0 for none) and the tools changed it inside
    // `workingImageChanged` since.
    Bitmap32 currentImage;
    Bitmap32 currentIcon;
    std::uint64_t workingImageLayer = 0;
    TRect workingImageChanged;
};
