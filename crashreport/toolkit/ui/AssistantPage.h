#pragma once

#include "crashreport/toolkit/forms/NVAssistant.h"

#include <QDialog>
#include <QTimer>
#include <optional>
#include <vector>

class AssistantButton;

// One page of an assistant as a modal window: the items laid out top-down, the headline band
// with one marker per page, and Continue, Skip and Cancel at the bottom.
class AssistantPage : public QDialog, public NVFormView {
    Q_OBJECT
public:
    AssistantPage(NVForm& form, QWidget* owner);
    ~AssistantPage() override;

    std::string editText(const NVItem& edit) const override;
    void itemChanged(const NVItem& item) override;
    void setEditText(const NVItem& edit, const std::string& text) override;
    void setContinueAllowed(bool allowed) override;
    void focusItem(const NVItem& item) override;
    void beep() override;

    QWidget* widgetOf(int index) const { return widgets_[std::size_t(index)]; }
    // Where the item stands on the page (an edit's rectangle includes its frame).
    QRect itemRect(int index) const { return rects_[std::size_t(index)]; }
    int gapBelow(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab follow the page's items, then its bottom buttons.
    bool focusNextPrevChild(bool next) override;
    void reject() override;

private:
    void createItems();
    QWidget* createItem(NVItem& item, int x, int& y);
    // An item's widget and the area it takes on the page.
    struct Placed {
        QWidget* widget;
        QRect area;
    };
    Placed placeLabel(NVLabel& label, QPoint at);
    Placed placeEdit(NVEdit& edit, QPoint at);
    Placed placeButton(NVButton& button, QPoint at);
    Placed placeCheckBox(NVCheckBox& check, QPoint at);
    Placed placeImage(NVImage& image, QPoint at);
    void createBottomButtons(int clientHeight);
    int pageWidth() const;
    bool isCaptionLabel(int index) const;
    void colourEdit(const NVEdit& edit);
    // The user typed: the item's event, then the page's check.
    void editChanged(NVEdit& edit);
    void finishWith(int result);
    void focusFirst();
    bool canFocus(int index) const;
    // The page's items before its bottom buttons.
    std::vector<int> focusOrder() const;
    int focusedItem() const;
    bool isInputField(int index) const;
    void enterInField(int index);

    NVForm& form_;
    QWidget* owner_;
    std::vector<QWidget*> widgets_;
    std::vector<QRect> rects_;
    QTimer timer_;
    int width_ = 0;
    int buttonHeight_ = 0;
    bool continueAllowed_ = true;
    bool finished_ = false;
    bool updatingFromModel_ = false;
};

// Runs every page as an AssistantPage over the owner; foreignOwner is the X11 window of
// another process that the pages stand over (0: none). The first page is centred on the
// screen, each further one comes where the one before was left.
class AssistantRunner : public NVPageRunner {
public:
    explicit AssistantRunner(QWidget* owner = nullptr, quintptr foreignOwner = 0)
        : owner_(owner), foreignOwner_(foreignOwner) {}
    void runPage(NVForm& form) override;

private:
    QPoint pagePlace(QSize size) const;

    QWidget* owner_;
    quintptr foreignOwner_;
    std::optional<QPoint> place_;
};

// The automatic gap below item index of the form when its Spacing is 0, given which items are
// one-line caption labels (a text that ends in ":" or "?").
int AutomaticGap(const NVForm& form, int index, const std::vector<bool>& captionLabels);
