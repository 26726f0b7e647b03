/*
 * Keeps a tab widget in step with a list of report sections, taking each tab's name, text and
 * table from ReportTabsOf, ReportTabText and ReportTableOf. setSections removes tabs whose names
 * are gone, rebuilds in place those whose text changed, and inserts new ones. shownTexts_ runs
 * parallel to the tabs and holds one text per tab index. A page is either a QTreeWidget table,
 * whose double-clicked rows go to picked_, or a read-only fixed-pitch text view.
 */
#include "crashreport/toolkit/ui/ReportDetailsPane.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

QFont fixedPitchFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(11);
    return font;
}

} // namespace

ReportDetailsPane::ReportDetailsPane(QWidget* parent) : QTabWidget(parent) {
    setObjectName("detailsPane");
}

void ReportDetailsPane::setSections(const std::vector<ReportSection>& sections) {
    const std::vector<ReportTab> tabs = ReportTabsOf(sections);
    QStringList wanted;
    for (const ReportTab& tab : tabs) {
        wanted << QString::fromStdString(tab.name);
    }
    // The loop runs backwards so that removing a tab does not shift the indexes still to be
    // visited. shownTexts_ loses the same index, which keeps it parallel to the tabs.
    for (int i = count() - 1; i >= 0; --i) {
        if (!wanted.contains(tabText(i))) {
            QWidget* page = widget(i);
            removeTab(i);
            shownTexts_.erase(shownTexts_.begin() + i);
            // removeTab does not delete the page, so the page is deleted here.
            delete page;
        }
    }
    for (int i = 0; i < int(tabs.size()); ++i) {
        // A tab's text plus its name is the value compared to decide whether the tab must be
        // rebuilt.
        const std::string text = ReportTabText(tabs[i], sections) + '\n' + tabs[i].name;
        // A tab with the wanted name at i is kept. Otherwise a new tab is inserted at i. For
        // example, shown [A, C] and wanted [A, B, C]: i = 1 finds C, inserts B, and i = 2 then
        // finds C.
        if (i < count() && tabText(i) == wanted[i]) {
            if (shownTexts_[i] != text) {
                QWidget* old = widget(i);
                // The tab's current state is remembered, so a rebuilt tab that was selected stays
                // selected.
                const bool current = currentIndex() == i;
                removeTab(i);
                insertTab(i, pageFor(tabs[i], sections), wanted[i]);
                if (current) {
                    setCurrentIndex(i);
                }
                delete old;
                shownTexts_[i] = text;
            }
            continue;
        }
        insertTab(i, pageFor(tabs[i], sections), wanted[i]);
        shownTexts_.insert(shownTexts_.begin() + i, text);
    }
}

QWidget* ReportDetailsPane::pageFor(const ReportTab& tab,
                                    const std::vector<ReportSection>& sections) {
    if (const auto table = ReportTableOf(tab, sections)) {
        return tablePage(*table);
    }
    auto* text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setFont(fixedPitchFont());
    // Lines do not wrap, so table-like text keeps its columns and scrolls sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QString shown = QString::fromStdString(ReportTabText(tab, sections));
    // Carriage returns are dropped, so CRLF text shows without stray characters.
    shown.remove('\r');
    text->setPlainText(shown);
    return text;
}

QWidget* ReportDetailsPane::tablePage(const ReportTable& table) {
    auto* view = new QTreeWidget;
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setFont(fixedPitchFont());
    QStringList heads;
    for (const auto& column : table.columns) {
        heads << QString::fromStdString(column.head);
    }
    view->setHeaderLabels(heads);
    QList<QTreeWidgetItem*> items;
    for (const auto& row : table.rows) {
        auto* item = new QTreeWidgetItem;
        // Cells beyond the column count are dropped. A short row leaves its last columns empty.
        for (int c = 0; c < int(row.size()) && c < int(table.columns.size()); ++c) {
            item->setText(c, QString::fromStdString(row[std::size_t(c)]));
            if (table.columns[std::size_t(c)].rightAligned) {
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        items << item;
    }
    view->addTopLevelItems(items);
    for (int c = 0; c < int(table.columns.size()); ++c) {
        view->resizeColumnToContents(c);
    }
    // A double click joins every column's text with tabs and hands the result to picked_. Nothing
    // happens when no callback is set.
    connect(view, &QTreeWidget::itemDoubleClicked, this, [this, view](QTreeWidgetItem* item) {
        if (!item || !picked_) {
            return;
        }
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c) {
            cells << item->text(c);
        }
        picked_(cells.join('\t').toStdString());
    });
    return view;
}

QStringList ReportDetailsPane::tabNames() const {
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        names << tabText(i);
    }
    return names;
}

QTreeWidget* ReportDetailsPane::tableOf(int tab) const {
    // Returns nullptr when the tab shows text or there is no tab at that index.
    return qobject_cast<QTreeWidget*>(widget(tab));
}

QString ReportDetailsPane::textOf(int tab) const {
    const auto* text = qobject_cast<QPlainTextEdit*>(widget(tab));
    return text ? text->toPlainText() : QString();
}
