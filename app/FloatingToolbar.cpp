#include "app/FloatingToolbar.h"

#include <QBuffer>
#include <QDataStream>
#include <QMainWindow>
#include <QRect>
#include <QToolBar>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The toolbar part of a saved window state: a marker, the number of lines, each line's area and
// items, each item its toolbar's name, shown and orientation bits, position, size and its
// floating bounds packed into two numbers (bit 0 set when floating).
constexpr char toolbarSectionMarker = char(0xfc);
constexpr int dockAreaCount = 4;

struct ToolbarEntry {
    QString name;
    qint64 boundsOffset; // where the two packed numbers stand in the state
};

// The entries of the toolbar part that begins at `start` when it reads to the end of `state`
// and names only the window's toolbars.
std::optional<std::vector<ToolbarEntry>> toolbarEntriesFrom(const QByteArray& state, qint64 start,
                                                            const QList<QToolBar*>& toolbars) {
    QBuffer buffer;
    buffer.setData(state);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(start + 1);
    QDataStream in(&buffer);
    in.setVersion(QDataStream::Qt_5_0);
    std::vector<ToolbarEntry> entries;
    qint32 lines = 0;
    in >> lines;
    for (qint32 line = 0; line < lines && in.status() == QDataStream::Ok; ++line) {
        qint32 area = 0;
        qint32 count = 0;
        in >> area >> count;
        if (area < 0 || area >= dockAreaCount || count < 0 || count > toolbars.size()) {
            return std::nullopt;
        }
        for (qint32 item = 0; item < count; ++item) {
            ToolbarEntry entry;
            quint8 shown = 0;
            qint32 position = 0;
            qint32 size = 0;
            in >> entry.name >> shown >> position >> size;
            entry.boundsOffset = buffer.pos();
            quint32 packed[2] = {};
            in >> packed[0] >> packed[1];
            const bool known = std::any_of(toolbars.begin(), toolbars.end(), [&](QToolBar* bar) {
                return bar->objectName() == entry.name;
            });
            if (!known) {
                return std::nullopt;
            }
            entries.push_back(entry);
        }
    }
    if (in.status() != QDataStream::Ok || !buffer.atEnd()) {
        return std::nullopt;
    }
    return entries;
}

// The packed form of floating bounds: x and y shifted by 0x7fff, 16 bits each.
std::pair<quint32, quint32> packedFloatingBounds(const QRect& bounds) {
    const auto low16 = [](int value) { return quint32(std::max(0, value)) & 0xffffu; };
    const quint32 first = (low16(bounds.width()) << 16 | low16(bounds.x() + 0x7fff)) << 1 | 1u;
    const quint32 second = low16(bounds.height()) << 16 | low16(bounds.y() + 0x7fff);
    return {first, second};
}

} // namespace

bool floatToolbar(QMainWindow& window, QToolBar& toolbar, const QRect& bounds) {
    QByteArray state = window.saveState();
    const QList<QToolBar*> toolbars = window.findChildren<QToolBar*>();
    for (qint64 start = state.indexOf(toolbarSectionMarker); start >= 0;
         start = state.indexOf(toolbarSectionMarker, start + 1)) {
        const auto entries = toolbarEntriesFrom(state, start, toolbars);
        if (!entries) {
            continue;
        }
        for (const ToolbarEntry& entry : *entries) {
            if (entry.name != toolbar.objectName()) {
                continue;
            }
            QBuffer buffer(&state);
            buffer.open(QIODevice::ReadWrite);
            buffer.seek(entry.boundsOffset);
            QDataStream out(&buffer);
            out.setVersion(QDataStream::Qt_5_0);
            const auto [first, second] = packedFloatingBounds(bounds);
            out << first << second;
            buffer.close();
            return window.restoreState(state) && toolbar.isFloating();
        }
        return false;
    }
    return false;
}
