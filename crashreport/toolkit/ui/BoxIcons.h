#pragma once

#include <QPixmap>

// The exception box's pictures, drawn here: 0 send, 1 save, 2 print, 3 show, 4 continue,
// 5 restart, 6 close, 7 continue when the exception cannot go on; BoxIconBig is the box's
// big icon.
inline constexpr int BoxIconCantContinue = 7;
inline constexpr int BoxIconBig = 8;

// 16 × 16 for the buttons, 32 × 32 for the big icon.
QPixmap BoxIcon(int index);
