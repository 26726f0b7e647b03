#pragma once

#include <QObject>

struct ToolSettingsControls;

// The Tool Settings window's handlers: each control writes its setting and shows its effect.
class ToolSettingsWindow : public QObject {
    Q_OBJECT
public:
    ToolSettingsWindow(QObject& parent, const ToolSettingsControls& controls);
};
