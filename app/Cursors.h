#pragma once

#include <QCursor>

// The board cursors, indexes 1 to 31 in the order of `cursorNames` ("ARROW" is 1, "DRB" 31).
inline constexpr int cursorCount = 31;
const char* cursorName(int index);
// Makes the cursor table; each cursor's picture is read when it is first asked for. Idempotent.
void loadCursors();
// Index 0 or one outside the table: the system arrow.
QCursor screenCursor(int index);
