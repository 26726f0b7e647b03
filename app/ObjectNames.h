/*
 * Holds, as string constants, the object names given to the widgets of the main window, its menus
 * and toolbars, the tool windows, the splash screen and the dialogs, grouped by the window that
 * owns them. Each is an inline constexpr pointer to a string literal, so every file that includes
 * the header shares one definition without a separate source file. A widget receives its constant
 * through setObjectName, as setMenuBarRightText does, and the same constant finds it again. The
 * option table of OptionCheckBoxes.cpp is keyed on these values too. A few strings recur in
 * different windows.
 */
#pragma once

// The object names of the program's widgets other than the commands' own items (those are in
// the command table). Saved layouts and the checks that drive the running program find the
// widgets by these names, so their values stay as they are.
namespace names {

// The main window and its centre.
inline constexpr const char* mainWindow = "Form1";
// Names match as exact strings, case included, so the value here and the name set on the widget
// must stay identical character for character.
inline constexpr const char* centre = "centre";
inline constexpr const char* boardContainer = "ScrollBox1";
inline constexpr const char* boardPanel = "Panel1";
// The splash screen's picture carries the same string. A search by this name must start from the
// main window rather than from every widget in the program, or it may find the splash picture
// instead.
inline constexpr const char* board = "Image1";
inline constexpr const char* tileBackgroundPanel = "Panel2";
inline constexpr const char* helpHint = "SpTBXLabel11";
inline constexpr const char* statusLine = "StaticText1";
inline constexpr const char* hintWindow = "hintWindow";
// setMenuBarRightText sets this name through QString::fromLatin1, which keeps these ASCII
// characters unchanged, so the label's objectName equals this string.
inline constexpr const char* workTimeLabel = "ime1"; // at the menu bar's right end
inline constexpr const char* sheetPopup = "SheetPopup";

// The menu bar and its menus.
inline constexpr const char* menuBar = "MainMenu1";
inline constexpr const char* fileMenu = "File1";
inline constexpr const char* newProjectMenu = "NewProject1";
inline constexpr const char* editMenu = "Edit1";
inline constexpr const char* layerMenu = "Layer1";
inline constexpr const char* viewMenu = "View1";
inline constexpr const char* settingsMenu = "Personal1";
inline constexpr const char* helpMenu = "Help1";

// The toolbars, and the Navigation toolbar's items that run commands of the menus.
inline constexpr const char* navigationBar = "TBToolbar1";
inline constexpr const char* toolSelectBar = "TBToolbar2";
// These items have names of their own, distinct from the names of the menu items in the command
// table, so finding one never returns the other.
inline constexpr const char* openProjectItem = "TBItem9";
inline constexpr const char* exportToWebItem = "TBItem10";
inline constexpr const char* undoItem = "TBItem11";
inline constexpr const char* redoItem = "TBItem12";

// The docks around the board: top, bottom, left, right.
inline constexpr const char* dockNames[] = {"TBDock1", "TBDock2", "TBDock3", "TBDock4"};

// The tool windows.
inline constexpr const char* layerListWindow = "SpTBXToolWindow1";
// Every value in this group differs from the others in it, so each names one tool window; a new
// tool window needs a value not already used here.
inline constexpr const char* animationWindow = "SpTBXToolWindow2";
inline constexpr const char* spriteSheetWindow = "SpTBXToolWindow3";
inline constexpr const char* colorWindow = "SpTBXToolWindow4";
inline constexpr const char* usedColorsWindow = "SpTBXToolWindow5";
inline constexpr const char* colorShadingWindow = "SpTBXToolWindow6";
inline constexpr const char* iconWindow = "SpTBXToolWindow7";
inline constexpr const char* noticeBoardWindow = "SpTBXToolWindow8";
inline constexpr const char* filterWindow = "SpTBXToolWindow9";
inline constexpr const char* toolSettingsWindow = "SpTBXToolWindow10";
inline constexpr const char* colorMixerWindow = "SpTBXToolWindow11";
inline constexpr const char* tipsWindow = "SpTBXToolWindow12";
inline constexpr const char* colorSelectWindow = "SpTBXToolWindow13";
inline constexpr const char* newVersionWindow = "SpTBXToolWindow14";
inline constexpr const char* aboutWindow = "SpTBXToolWindow15";
inline constexpr const char* infoWindow = "SpTBXToolWindow16";
inline constexpr const char* animateWindow = "SpTBXToolWindow17";
inline constexpr const char* tilePreviewWindow = "SpTBXToolWindow18";
inline constexpr const char* colorPaletteWindow = "SpTBXToolWindow20";

// The pictures of the tool windows.
inline constexpr const char* colorPicture = "Image2";
inline constexpr const char* usedColorsPicture = "Image4";
// The numbers in the picture names do not run in the order of the windows (this Image3 follows
// Image4), so a name must be taken from its constant and never built from a count.
inline constexpr const char* colorShadingPicture = "Image3";
inline constexpr const char* iconPicture = "Image7";
inline constexpr const char* colorSelectPicture = "Image11";
inline constexpr const char* tilePreviewPicture = "Image19";
inline constexpr const char* colorPalettePicture = "Image22";
inline constexpr const char* sheetPicture = "Image5";
inline constexpr const char* mixerPicture = "Image10";
inline constexpr const char* animationPicture = "Image8";
inline constexpr const char* tipsPicture = "Image12";
inline constexpr const char* aboutPicture = "Image16";
// Two names in a fixed order; code that reaches a marker by index depends on that order staying as
// it is.
inline constexpr const char* colorSelectMarkers[] = {"Image20", "Image21"};

// Layer List.
inline constexpr const char* addLayerButton = "ToolButton1";
inline constexpr const char* renameLayerButton = "ToolButton2";
inline constexpr const char* moveLayerUpButton = "ToolButton3";
inline constexpr const char* moveLayerDownButton = "ToolButton5";
inline constexpr const char* showLayerButton = "ToolButton7";
inline constexpr const char* hideLayerButton = "ToolButton8";
inline constexpr const char* mergeLayersButton = "ToolButton24";
inline constexpr const char* deleteLayerButton = "ToolButton10";
inline constexpr const char* layerListScroll = "ScrollBox2";
inline constexpr const char* layerList = "Image6";
inline constexpr const char* layerNamePanel = "SpTBXPanel1";
inline constexpr const char* layerNameEdit = "SpTBXEdit4";
inline constexpr const char* layerNameOk = "SpTBXButton4";
inline constexpr const char* addOnlyPopup = "PopupMenu3";
inline constexpr const char* addOnlyPopupItem = "AddLayer2";

// Sprite Sheet and Icon.
inline constexpr const char* importSheetButton = "ToolButton11";
inline constexpr const char* exportSheetButton = "ToolButton12";
inline constexpr const char* clearSheetButton = "ToolButton17";
inline constexpr const char* tilePreviewButton = "ToolButton39";
inline constexpr const char* fillWithTileButton = "ToolButton40";
inline constexpr const char* clearIconButton = "ToolButton16";

// Tile Preview.
inline constexpr const char* tilePreviewLockButton = "ToolButton37";

// Animation preview.
inline constexpr const char* playButton = "ToolButton19";
inline constexpr const char* stopButton = "ToolButton20";
inline constexpr const char* previousRowButton = "ToolButton23";
inline constexpr const char* nextRowButton = "ToolButton22";
inline constexpr const char* doubleSizeButton = "ToolButton25";
inline constexpr const char* animateRowButton = "ToolButton41";

// Animate!
inline constexpr const char* addEventButton = "ToolButton26";
inline constexpr const char* removeEventButton = "ToolButton27";
inline constexpr const char* moveEventUpButton = "ToolButton28";
inline constexpr const char* moveEventDownButton = "ToolButton30";
inline constexpr const char* increaseTimeButton = "ToolButton32";
inline constexpr const char* decreaseTimeButton = "ToolButton33";
inline constexpr const char* linkTimesButton = "ToolButton38";
inline constexpr const char* animationList = "ListBox2";
inline constexpr const char* animationCopyItem = "Copy1";
inline constexpr const char* animationPasteItem = "Paste1";

// Notice Board.
inline constexpr const char* noticeList = "ListBox1";
// Copy2 keeps the Notice Board's copy item apart from Copy1 of the Animate! list, so each window's
// copy item has its own name.
inline constexpr const char* noticeCopyItem = "Copy2";

// Filter.
inline constexpr const char* filterPages = "SpTBXTabControl1";
// Three names, as many as shiftEdits on the next line; code that walks both arrays with one index
// needs the counts kept equal.
inline constexpr const char* shiftSliders[] = {"SpTBXTrackBar1", "SpTBXTrackBar2",
                                               "SpTBXTrackBar3"};
inline constexpr const char* shiftEdits[] = {"SpTBXEdit1", "SpTBXEdit2", "SpTBXEdit3"};
inline constexpr const char* onlyCurrentColorBox = "SpTBXCheckBox4";
// This value also names createFormatButton in the custom format dialog, just as applyEdgeButton's
// value names cancelFormatButton there. A search for any of these must start from the window that
// owns the button.
inline constexpr const char* applyShiftButton = "SpTBXButton1";
inline constexpr const char* edgeStrengthSlider = "SpTBXTrackBar4";
inline constexpr const char* applyEdgeButton = "SpTBXButton2";
inline constexpr const char* reducePaletteButton = "SpTBXButton5";
inline constexpr const char* pixelateIconButton = "SpTBXButton8";
inline constexpr const char* foregroundToBackgroundButton = "SpTBXButton11";

// Tool Settings.
inline constexpr const char* toolSettingsPages = "SpTBXTabControl2";
inline constexpr const char* brushSizeSlider = "SpTBXTrackBar5";
inline constexpr const char* brushSizeLabel = "SpTBXLabel7";
inline constexpr const char* brushAfterSelectBox = "SpTBXCheckBox2";
inline constexpr const char* rightClickAlphaBox = "SpTBXCheckBox3";
inline constexpr const char* alphaColorList = "SpTBXColorListBox1";
inline constexpr const char* gradeRangeLabel = "SpTBXLabel18";
inline constexpr const char* gradeRangeSlider = "SpTBXTrackBar7";
inline constexpr const char* gradeTwoByTwoBox = "SpTBXCheckBox10";
// showGridBox, like brushAfterSelectBox, rightClickAlphaBox, gradeTwoByTwoBox and
// onlyCurrentColorBox, has no entry in the option table of OptionCheckBoxes.cpp, so
// findOptionCheckBox returns null for its name.
inline constexpr const char* showGridBox = "SpTBXCheckBox1";
inline constexpr const char* gridColorList = "SpTBXColorListBox2";
inline constexpr const char* mixerStepsSlider = "SpTBXTrackBar6";
inline constexpr const char* varDumpButton = "SpTBXButton3";
// From here to associateFilesBox, each box has an entry in that option table, found by comparing
// these strings with strcmp. The table refers to these constants, so a value changed here carries
// over to it.
inline constexpr const char* useLayersForIconBox = "SpTBXCheckBox6";
inline constexpr const char* hideHintsBox = "SpTBXCheckBox7";
inline constexpr const char* defaultCursorBox = "SpTBXCheckBox8";
inline constexpr const char* sampleLayersBox = "SpTBXCheckBox11";
inline constexpr const char* hideTileBackgroundBox = "SpTBXCheckBox12";
// Its table entry is inverted and writes showWorkTime: a checked box stores false there, and
// PeriodicTick::showWorkTime then stops updating the work-time text.
inline constexpr const char* hideTimeBox = "SpTBXCheckBox13";
inline constexpr const char* associateFilesBox = "SpTBXCheckBox9";

// Color Mixer.
inline constexpr const char* mixerShapes[] = {"Shape1", "Shape2"};

// Did you know...?
inline constexpr const char* tipText = "Memo1";
// This box sits in Did you know...? and not in Tool Settings, yet it still has an entry in the
// option table, which writes showTipsOnStart without inversion.
inline constexpr const char* showTipsBox = "SpTBXCheckBox5";

// New Version Available.
inline constexpr const char* restartRequiredLabel = "SpTBXLabel1";
inline constexpr const char* restartQuestionLabel = "SpTBXLabel2";

// Info Window.
inline constexpr const char* helpBrowser = "EwBCore1";

// The splash screen.
inline constexpr const char* splashScreen = "TSplashScreen";
// Same string as board; looking it up from splashScreen keeps the two apart.
inline constexpr const char* splashPicture = "Image1";
inline constexpr const char* splashStepLabel = "Label1";

// The colour dialog.
inline constexpr const char* colorDialog = "ColorDialog1";

// The custom format dialog.
inline constexpr const char* customFormatDialog = "Form3";
inline constexpr const char* customFormatCaption = "Caption";
// Frames across and down, then a frame's width and height.
inline constexpr const char* frameCountEdits[] = {"SpTBXSpinEdit1", "SpTBXSpinEdit2"};
// In both pairs, index 0 is the horizontal value and index 1 the vertical one.
inline constexpr const char* frameSizeEdits[] = {"SpTBXSpinEdit3", "SpTBXSpinEdit4"};
inline constexpr const char* createFormatButton = "SpTBXButton1";
inline constexpr const char* cancelFormatButton = "SpTBXButton2";

} // namespace names
