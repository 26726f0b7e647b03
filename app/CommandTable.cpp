/*
 * Holds one constant table of each command's object name, caption and optional shortcut, indexed
 * by CommandId. The rows must follow the enum's order, because commandEntry looks up by position.
 * A static_assert checks that order while compiling, so an id inserted without a row at the same
 * place stops the build. commandEntries hands out the whole table and commandEntry a single row.
 */
#include "app/CommandTable.h"

#include <array>

namespace {

using enum CommandId;

// In the order of the ids.
constexpr std::array<CommandEntry, commandCount> entries{{
    {NewSpriteSheet, "SpriteSheet1", "Sprite Sheet", nullptr},
    {NewAnimation, "Animation2", "Animation", nullptr},
    {NewTileSet, "TileSet1", "Tile Set", nullptr},
    {NewCustom, "Custom1", "Custom...", nullptr},
    {OpenProject, "OpenProject1", "Open Project", nullptr},
    {Save, "Save1", "Save", nullptr},
    {SaveAs, "SaveProjectas1_OLD", "Save As...", nullptr},
    {ExportToWeb, "Export1", "Export to Web", nullptr},
    {VarDump, "VarDump1", "Variable Dump", nullptr},
    {Exit, "Exit1_OLD", "Exit", nullptr},
    {Undo, "Back1", "Undo", "Ctrl+Z"},
    {Redo, "Forward1", "Redo", "Ctrl+Y"},
    {Cut, "Cut1", "Cut", "Ctrl+X"},
    {Copy, "Copy1", "Copy", "Ctrl+C"},
    {Paste, "Paste1", "Paste", "Ctrl+E"},
    {PasteTransparent, "PasteTransparent1", "Paste Transparent", "Ctrl+V"},
    {Delete, "Delete2", "Delete", "Del"},
    {SelectAll, "Selectall1", "Select all", "Ctrl+A"},
    {FlipHorizontal, "FlipHorz1", "FlipHorz", "Ctrl+F"},
    {FlipVertical, "FlipVert1", "FlipVert", nullptr},
    {Rotate90, "Rotate901", "Rotate90", "Ctrl+R"},
    {Rotate180, "Rotate1801", "Rotate180", nullptr},
    {Rotate270, "Rotate2701", "Rotate270", nullptr},
    {DoubleSize, "ImageSizex21", "Image Size x2", "Ctrl+T"},
    {AddLayer, "AddLayer1", "Add Layer", nullptr},
    {RenameLayer, "Rename1", "Rename Layer", nullptr},
    {DeleteLayer, "Delete1", "Delete Layer", nullptr},
    {DuplicateLayer, "DuplicateLayer1", "Duplicate Layer", nullptr},
    {MoveLayerUp, "MoveUp1", "Move Up", nullptr},
    {MoveLayerDown, "MoveDown1", "Move Down", nullptr},
    {ShowLayer, "ShowLayer1", "Show Layer", nullptr},
    {HideLayer, "HideLayer1", "Hide Layer", nullptr},
    {MergeVisibleLayers, "MergeVisibleLayers1", "Merge Visible Layers", nullptr},
    {ShowLayerList, "LayerPanel1", "Layer List", nullptr},
    {ShowAnimation, "AnimationPreview1", "Animation", nullptr},
    {ShowSpriteSheet, "PreviewPanel1", "Sprite Sheet", nullptr},
    {ShowColor, "DrawColor1", "Color", nullptr},
    {ShowUsedColors, "ImageColorPalette1", "Used Colors", nullptr},
    {ShowColorShading, "RangeChartofColor1", "Color Shading", nullptr},
    {ShowIcon, "IconPanel1", "Icon", nullptr},
    {ShowNoticeBoard, "InfoPanel1", "Notice Board", nullptr},
    {ShowFilter, "Filter1", "Filter", nullptr},
    {ShowToolSettings, "ToolSettings1", "Tool Settings", nullptr},
    {ShowColorMixer, "ColorMixer1", "Color Mixer", nullptr},
    {ShowTips, "Didyouknow1", "Did you know...?", nullptr},
    {ShowColorSelect, "ColorSelect1", "Color Select", nullptr},
    {ShowAnimate, "Animation1", "Animate!", nullptr},
    {ShowTilePreview, "TilePreview1", "Tile Preview", nullptr},
    {ShowColorPalette, "ColorPalette1", "Color Palette", nullptr},
    {ShowNavigationBar, "Navigation1", "Navigation", nullptr},
    {ShowToolSelectBar, "PaintMode1", "Tool Select", nullptr},
    {ShowAll, "ShowAll1", "Show All", nullptr},
    {ResetAllPositions, "ResetAll1", "Reset All Positions", nullptr},
    {AttachWindows, "AttachWindows1", "Attach Windows", nullptr},
    {ZoomIn, "Zoomin1", "Zoom In (Shift + MouseWheel)", nullptr},
    {ZoomOut, "ZoomOut1", "Zoom Out (Shift + MouseWheel)", nullptr},
    {SaveSettingsRed, "Settings12", "Settings Red", nullptr},
    {SaveSettingsBlue, "Settings22", "Settings Blue", nullptr},
    {SaveSettingsWhite, "Settings32", "Settings White", nullptr},
    {LoadSettingsRed, "Settings11", "Settings Red", nullptr},
    {LoadSettingsBlue, "Settings21", "Settings Blue", nullptr},
    {LoadSettingsWhite, "Settings31", "Settings White", nullptr},
    {ShowHelp, "ShowHelp1", "Help Window", nullptr},
    {Manual, "Manual1", "Manual", nullptr},
    {Faq, "FAQ1", "FAQ", nullptr},
    {QuickExample, "AQuickExample1", "A Quick Example", nullptr},
    {Update, "AutoUpdate1", "Update...", nullptr},
    {UpdateOnStart, "Autoupdate2", "Update on Start", nullptr},
    {UpdateEvery10Min, "Updateevery10min1", "Update every 10 min", nullptr},
    {About, "About1", "About...", nullptr},
    {SaveButton, "TBItem8", "Save", nullptr},
    {ImportSheet, "TBItem13", "Import Sheet", nullptr},
    {ExportSheet, "TBItem15", "Export Sheet", nullptr},
    {ClearSheet, "TBItem16", "Clear", nullptr},
    {FillWithTile, "TBItem17", "Fill With Tile", nullptr},
    {ToolBrush, "TBItem1", "Brush", "F1"},
    {ToolFill, "TBItem2", "Fill", "F2"},
    {ToolSelect, "TBItem3", "Select", "F3"},
    {ToolRect, "TBItem4", "Rect", "F4"},
    {ToolSwap, "TBItem5", "Swap", "F7"},
    {ToolAlpha, "TBItem6", "Alpha", "F5"},
    {ToolFillAlpha, "TBItem7", "Fill Alpha", "F6"},
    {ToolGrade, "TBItem14", "Grade", "F8"},
    {ImportIcon, "ToolButton13", "Import Icon", nullptr},
    {ExportIcon, "ToolButton14", "Export Icon", nullptr},
    {ExportTilePreview, "ToolButton36", "Export", nullptr},
    {ExportGif, "ToolButton35", "Export GIF", nullptr},
    {ImportPalette, "ToolButton42", "Import Palette", nullptr},
    {ExportPalette, "ToolButton43", "Export Palette", nullptr},
    {RestartNow, "SpTBXButton6", "Restart", nullptr},
    {RestartLater, "SpTBXButton7", "Later", nullptr},
}};

// Checks that row i carries id i for every row. If the Cut and Copy rows were swapped, row 12
// would carry Copy (13) and the check would fail. A row left out at the end is value-initialised
// with id 0 and fails in the same way, and a row too many does not compile.
constexpr bool inIdOrder() {
    for (int i = 0; i < commandCount; ++i) {
        if (int(entries[std::size_t(i)].id) != i) {
            return false;
        }
    }
    return true;
}
// The check runs while compiling, so a table out of order is never built.
static_assert(inIdOrder());

} // namespace

// The span views the static array, so it stays valid for the program's whole run.
std::span<const CommandEntry> commandEntries() {
    return entries;
}

// The id is not range-checked: it must be below Count.
const CommandEntry& commandEntry(CommandId id) {
    return entries[std::size_t(id)];
}
