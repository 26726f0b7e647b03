#pragma once

#include <QString>

class QMenuBar;

// Shows `text` as a disabled item at the right end of the menu bar (the work-time display);
// a second call replaces the text.
void setMenuBarRightText(QMenuBar* menuBar, const QString& text);
