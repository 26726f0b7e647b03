#pragma once

#include "crashreport/toolkit/forms/ReportTabs.h"

#include <QTabWidget>
#include <functional>
#include <string>
#include <vector>

// The bug report in tabs: tables for the sections that have columns, fixed-pitch text for the
// rest. Brought in line with the report each time it changes: tabs no longer named go, new
// ones come in at their place, and a tab whose text changed is built again.
class ReportDetailsPane : public QTabWidget {
    Q_OBJECT
public:
    explicit ReportDetailsPane(QWidget* parent = nullptr);

    void setSections(const std::vector<ReportSection>& sections);
    // Called with the row a double click picks in a table.
    void onRowPicked(std::function<void(const std::string& row)> picked) {
        picked_ = std::move(picked);
    }

    QStringList tabNames() const;
    // The table of a tab; nullptr when it shows text.
    class QTreeWidget* tableOf(int tab) const;
    QString textOf(int tab) const;

private:
    QWidget* pageFor(const ReportTab& tab, const std::vector<ReportSection>& sections);
    QWidget* tablePage(const ReportTable& table);

    std::vector<std::string> shownTexts_;
    std::function<void(const std::string&)> picked_;
};
