/*
 * Maps 1-based cursor indexes to PNG pictures in the Qt resources. Each picture is decoded the
 * first time screenCursor asks for it and is then cached in a function-local static table.
 * loadCursors only sizes that table; until it runs the table is empty, and screenCursor gives the
 * system arrow for every index.
 */
#include "app/Cursors.h"

#include <QPixmap>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace {

struct CursorPicture {
    const char* name;
    int hotX;
    int hotY;
};

// Tool cursors point with a crosshair at (8, 8); the resize arrows at their centre.
constexpr std::array<CursorPicture, cursorCount> pictures{{
    {"ARROW", 8, 8},  {"FLOOD", 8, 8},       {"SELECT", 8, 8},  {"RECT", 8, 8},
    {"ALPHA", 8, 8},  {"ALPHAFLOOD", 8, 8},  {"SWAP", 8, 8},    {"GRADE", 8, 8},
    {"ARROWB", 8, 8}, {"FLOODB", 8, 8},      {"SELECTB", 8, 8}, {"RECTB", 8, 8},
    {"ALPHAB", 8, 8}, {"ALPHAFLOODB", 8, 8}, {"SWAPB", 8, 8},   {"GRADEB", 8, 8},
    {"HAND", 8, 8},   {"HANDCLOSED", 8, 8},  {"ADDPIX", 8, 8},  {"REMOVEPIX", 8, 8},
    {"BRUSH2", 8, 8}, {"BRUSH3", 8, 8},      {"MOVEMVP", 8, 8}, {"DLT", 16, 16},
    {"DLM", 16, 16},  {"DLB", 16, 16},       {"DMT", 16, 16},   {"DMB", 16, 16},
    {"DRT", 16, 16},  {"DRM", 16, 16},       {"DRB", 16, 16},
}};

// A picture's cursor is made when it is first asked for, so that start-up does not decode 31
// pictures the first strokes may never need.
std::vector<std::optional<QCursor>>& cursorTable() {
    static std::vector<std::optional<QCursor>> table;
    return table;
}

QCursor pictureCursor(const CursorPicture& picture) {
    const QPixmap pixmap(
        QStringLiteral(":/app/cursors/%1.png").arg(QString::fromLatin1(picture.name).toLower()));
    return QCursor(pixmap, picture.hotX, picture.hotY);
}

} // namespace

const char* cursorName(int index) {
    // Index 1 is the first row. Any index outside 1 to 31 gives the empty string.
    return index >= 1 && index <= cursorCount ? pictures[std::size_t(index - 1)].name : "";
}

void loadCursors() {
    std::vector<std::optional<QCursor>>& table = cursorTable();
    // The table is resized only when it is empty, so a second call keeps the cursors already made.
    if (table.empty()) {
        table.resize(cursorCount);
    }
}

QCursor screenCursor(int index) {
    std::vector<std::optional<QCursor>>& table = cursorTable();
    if (index <= 0 || index > int(table.size())) {
        return QCursor(Qt::ArrowCursor);
    }
    std::optional<QCursor>& cursor = table[std::size_t(index - 1)];
    if (!cursor) {
        // The cursor is stored in the table, so later calls return it without reading the picture
        // again.
        cursor = pictureCursor(pictures[std::size_t(index - 1)]);
    }
    return *cursor;
}
