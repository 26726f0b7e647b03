#pragma once

#include <QObject>

class QMainWindow;

// The Tool Settings window's handlers: each control writes its setting and shows its effect.
class ToolSettingsWindow : public QObject {
    Q_OBJECT
public:
    explicit ToolSettingsWindow(QMainWindow& form);
};
