#pragma once

class QMainWindow;
class QRect;
class QToolBar;

// Floats `toolbar` of `window` at `bounds` (on the screen), as a user's drag would. Qt has no
// call for it; its own saved window state can hold a floating toolbar, so the window's state is
// saved, that toolbar's entry is marked floating and the state restored. False, with the
// toolbar left as it was, when the state does not read as expected.
bool floatToolbar(QMainWindow& window, QToolBar& toolbar, const QRect& bounds);
