#pragma once

#include <span>

// Every command of the main window's menus, toolbars and tool-window buttons, one id each.
enum class CommandId {
    // File
    NewSpriteSheet,
    NewAnimation,
    NewTileSet,
    NewCustom,
    OpenProject,
    Save,
    SaveAs,
    ExportToWeb,
    VarDump,
    Exit,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteTransparent,
    Delete,
    SelectAll,
    FlipHorizontal,
    FlipVertical,
    Rotate90,
    Rotate180,
    Rotate270,
    DoubleSize,
    // Layer
    AddLayer,
    RenameLayer,
    DeleteLayer,
    DuplicateLayer,
    MoveLayerUp,
    MoveLayerDown,
    ShowLayer,
    HideLayer,
    MergeVisibleLayers,
    // View: the tool windows, then the toolbars and the layout
    ShowLayerList,
    ShowAnimation,
    ShowSpriteSheet,
    ShowColor,
    ShowUsedColors,
    ShowColorShading,
    ShowIcon,
    ShowNoticeBoard,
    ShowFilter,
    ShowToolSettings,
    ShowColorMixer,
    ShowTips,
    ShowColorSelect,
    ShowAnimate,
    ShowTilePreview,
    ShowColorPalette,
    ShowNavigationBar,
    ShowToolSelectBar,
    ShowAll,
    ResetAllPositions,
    AttachWindows,
    ZoomIn,
    ZoomOut,
    // Settings
    SaveSettingsRed,
    SaveSettingsBlue,
    SaveSettingsWhite,
    LoadSettingsRed,
    LoadSettingsBlue,
    LoadSettingsWhite,
    // Help
    ShowHelp,
    Manual,
    Faq,
    QuickExample,
    Update,
    UpdateOnStart,
    UpdateEvery10Min,
    About,
    // Navigation toolbar
    SaveButton,
    ImportSheet,
    ExportSheet,
    ClearSheet,
    FillWithTile,
    // Tool Select toolbar
    ToolBrush,
    ToolFill,
    ToolSelect,
    ToolRect,
    ToolSwap,
    ToolAlpha,
    ToolFillAlpha,
    ToolGrade,
    // Buttons of the tool windows only
    ImportIcon,
    ExportIcon,
    ExportTilePreview,
    ExportGif,
    ImportPalette,
    ExportPalette,
    RestartNow,
    RestartLater,
    Count
};

inline constexpr int commandCount = int(CommandId::Count);

// A command's own item: the menu item, toolbar item or button that carries its name, caption
// and shortcut. Other items that run it keep names of their own.
struct CommandEntry {
    CommandId id;
    const char* objectName;
    const char* caption;
    const char* shortcut; // nullptr: none
};

std::span<const CommandEntry> commandEntries();
const CommandEntry& commandEntry(CommandId id);
