/*
 * Declares the host class that wraps a TForm1 reference. It overrides the EditorHost queries and
 * commands and adds isEditorWindow for the message filter. The host does not own the form, so the
 * form has to outlive it.
 */
#pragma once

#include "app/EditorHost.h"

#include <QPointer>

class QLabel;
class QWindow;
class TForm1;

// The main window and the screen as the tick and the keyboard handler see them.
class MainWindowHost final : public EditorHost {
public:
    explicit MainWindowHost(TForm1& form);
    ~MainWindowHost() override;

    // The main window and the floating tool windows and toolbars.
    bool isEditorWindow(const QWindow* window) const;

    QPoint cursorPos() const override;
    bool programInForeground() const override;
    bool ctrlAndShiftHeld() const override;
    std::optional<TColor> screenPixel(QPoint screenPos) const override;
    void setScreenCursor(int index) override;
    std::optional<WindowUnderCursor> toolWindowAt(QPoint screenPos) const override;
    bool mainWindowVisible() const override;
    bool showMainWindow() override;
    bool mainWindowDrawn() const override;
    void recordWindowBounds() override;
    void showWorkTime(const QString& text) override;
    void enableMainMenu(bool enabled) override;
    void openProject() override;
    void quickSave() override;
    void redrawLayerList() override;
    void setBoardCursor(QPoint boardPos) override;
    void showHint(QWidget* window, const QRect& screenRect) override;
    void hideHint() override;
    void showInfoWindow() override;
    bool infoWindowShowing() const override;
    void navigateInfoWindow(const QString& url) override;
    bool renamePanelVisible() const override;
    bool renameEditFocused() const override;
    void closeRenamePanel() override;
    void startUpdate() override;
    void showNewVersionWindow() override;
    void blinkNewVersionWindow() override;

private:
    TForm1& form_;
    // A QPointer becomes null by itself when the label is deleted along with its parent window.
    QPointer<QLabel> hint_;
    // This is true from a setOverrideCursor call until the matching restore.
    bool screenCursorSet_ = false;
};
