#pragma once

#include <QObject>
#include <functional>

class EditorHost;
class QKeyEvent;
class QWindow;

// The editor's shortcuts, installed as the application's event filter: the modifier flags,
// Escape for help, zoom by wheel, colour swatch, layer, scroll and cell keys. It acts once per
// event, on the window that receives it, and only for the editor's own windows: keys typed in a
// modal dialog reach the dialog. A handled event is swallowed.
class AppMessageHandler : public QObject {
    Q_OBJECT
public:
    using WindowTest = std::function<bool(const QWindow*)>;
    // `isEditorWindow` tells the main window and the floating tool windows from the others.
    AppMessageHandler(EditorHost& host, WindowTest isEditorWindow, QObject* parent = nullptr);

    // The rules for one key or wheel event on an editor window; true: swallowed.
    bool handleAppMessage(QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool altForMenuBar(QObject* watched, const QKeyEvent& key) const;
    bool modifierKey(const QKeyEvent& key, bool down);
    bool escapeKey(bool down);
    bool shortcutKey(const QKeyEvent& key);
    void shadingSwatchKey(int key);
    bool layerKey(int key);
    bool scrollKey(int key);
    bool cellKey(int key);

    EditorHost& host_;
    WindowTest isEditorWindow_;
};
