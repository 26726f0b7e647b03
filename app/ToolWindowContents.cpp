// The controls inside the tool windows, as the main window lays them out before start-up.
#include "app/BitmapView.h"
#include "app/HelpBrowser.h"
#include "app/MainWindow.h"
#include "app/OptionCheckBoxes.h"
#include "app/ToolWindowTable.h"
#include "engine/ColorPalette.h"
#include "engine/Vars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QToolButton* toolButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = named(new QToolButton(parent), name);
    button->setText(QString::fromLatin1(caption));
    button->setToolTip(QString::fromLatin1(caption));
    button->setAutoRaise(true);
    return button;
}

QHBoxLayout* buttonRow(QWidget* parent,
                       std::initializer_list<std::pair<const char*, const char*>> buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    for (const auto& [name, caption] : buttons) {
        row->addWidget(toolButton(name, caption, parent));
    }
    row->addStretch(1);
    return row;
}

QSlider* trackBar(const char* name, int low, int high, QWidget* parent) {
    auto* bar = named(new QSlider(Qt::Horizontal, parent), name);
    bar->setRange(low, high);
    return bar;
}

// A colour chooser of the Tool Settings window.
QComboBox* colorListBox(const char* name, QWidget* parent) {
    auto* box = named(new QComboBox(parent), name);
    for (const char* colour :
         {"clGreen", "clFuchsia", "clBlack", "clWhite", "clGray", "clRed", "clBlue", "clYellow"}) {
        box->addItem(QString::fromLatin1(colour));
    }
    return box;
}

QVBoxLayout* columnOf(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return column;
}

// Discards every key press, as the Notice Board's list does.
class KeyEater : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    }
};

} // namespace

QWidget* TForm1::buildToolWindowContent(int number) {
    switch (number) {
    case 1:
        return layerListContent();
    case 2:
        return animationContent();
    case 3:
        return sheetContent();
    case 8: {
        auto* content = new QWidget;
        noticeList_ = named(new QListWidget(content), "ListBox1");
        noticeList_->installEventFilter(new KeyEater(noticeList_));
        columnOf(content)->addWidget(noticeList_);
        return content;
    }
    case 9:
        return filterContent();
    case 10:
        return toolSettingsContent();
    case 11:
        return mixerContent();
    case 12:
        return tipsContent();
    case 14:
        return newVersionContent();
    case 15:
        return aboutContent();
    case 16: {
        auto* content = new QWidget;
        columnOf(content)->addWidget(new HelpBrowser(content));
        return content;
    }
    case 17:
        return animateContent();
    default:
        return pictureContent(number);
    }
}

// Windows that show one engine picture.
QWidget* TForm1::pictureContent(int number) {
    struct Picture {
        int window;
        const char* name;
        BitmapView::Source source;
    };
    const Picture pictures[] = {
        {4, "Image2", [] { return &vars().colorPanels.colorWindow; }},
        {5, "Image3", [] { return &vars().colorPanels.usedColors; }},
        {6, "Image4", [] { return &vars().colorPanels.shading; }},
        {7, "Image7", [] { return &vars().iconView; }},
        {13, "Image11", [] { return &vars().colorPanels.colorSelect; }},
        {18, "Image19", [] { return &vars().tilePreviewView; }},
        {20, "Image22", [this] { return &paletteImage_; }},
    };
    auto* content = new QWidget;
    auto* column = columnOf(content);
    for (const Picture& picture : pictures) {
        if (picture.window == number) {
            auto* view = new BitmapView(QString::fromLatin1(picture.name), picture.source, content);
            pictureViews_.push_back(view);
            column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
        }
    }
    if (number == 7) {
        column->addLayout(
            buttonRow(content, {{"ToolButton13", "Import Icon"}, {"ToolButton14", "Export Icon"}}));
    }
    if (number == 18) {
        column->addLayout(buttonRow(content, {{"ToolButton36", "Export"}}));
    }
    if (number == 20) {
        column->addLayout(buttonRow(
            content, {{"ToolButton42", "Import Palette"}, {"ToolButton43", "Export Palette"}}));
    }
    column->addStretch(1);
    return content;
}

QWidget* TForm1::layerListContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addLayout(buttonRow(content, {{"ToolButton1", "Add Layer"},
                                          {"ToolButton2", "Rename Layer"},
                                          {"ToolButton3", "Move Up"},
                                          {"ToolButton5", "Move Down"},
                                          {"ToolButton7", "Show Layer"},
                                          {"ToolButton8", "Hide Layer"},
                                          {"ToolButton24", "Merge Visible Layers"},
                                          {"ToolButton10", "Delete Layer"}}));
    static constexpr std::pair<const char*, const char*> icons[] = {
        {"ToolButton1", "addpix"}, {"ToolButton2", "rename"},    {"ToolButton3", "up"},
        {"ToolButton5", "down"},   {"ToolButton7", "show"},      {"ToolButton8", "hide"},
        {"ToolButton24", "merge"}, {"ToolButton10", "removepix"}};
    for (const auto& [name, icon] : icons) {
        auto* button = content->findChild<QToolButton*>(QString::fromLatin1(name));
        button->setIcon(QIcon(QStringLiteral(":/app/toolbar/%1.png").arg(QLatin1String(icon))));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    auto* scroll = named(new QScrollArea(content), "ScrollBox2");
    layerList_ = named(new QLabel, "Image6");
    layerList_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(layerList_);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    auto* panel = named(new QFrame(content), "SpTBXPanel1");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(named(new QLineEdit(panel), "SpTBXEdit4"));
    row->addWidget(named(new QPushButton(QStringLiteral("OK"), panel), "SpTBXButton4"));
    panel->hide();
    column->addWidget(panel);
    return content;
}

QWidget* TForm1::animationContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    animationImage_ = named(new QLabel(content), "Image8");
    column->addWidget(animationImage_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(buttonRow(content, {{"ToolButton19", "Play"},
                                          {"ToolButton20", "Stop"},
                                          {"ToolButton23", "Previous"},
                                          {"ToolButton22", "Next"},
                                          {"ToolButton41", "Animate Row"},
                                          {"ToolButton35", "Export GIF"}}));
    column->addStretch(1);
    return content;
}

QWidget* TForm1::sheetContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* view = new BitmapView(
        QStringLiteral("Image5"), [] { return &vars().sheetView; }, content);
    pictureViews_.push_back(view);
    column->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(buttonRow(content, {{"ToolButton11", "Import Sheet"},
                                          {"ToolButton12", "Export Sheet"},
                                          {"ToolButton17", "Clear"},
                                          {"ToolButton39", "Tile Preview"},
                                          {"ToolButton40", "Fill With Tile"}}));
    column->addStretch(1);
    return content;
}

QWidget* TForm1::filterContent() {
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(2, 2, 2, 2);
    const char* labels[] = {"Saturation", "Lightness", "Hue"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), content), i, 0);
        grid->addWidget(trackBar(QString("SpTBXTrackBar%1").arg(i + 1).toLatin1().constData(), -100,
                                 100, content),
                        i, 1);
        auto* edit = new QLineEdit(QStringLiteral("0"), content);
        edit->setObjectName(QStringLiteral("SpTBXEdit%1").arg(i + 1));
        edit->setFixedWidth(40);
        grid->addWidget(edit, i, 2);
    }
    grid->addWidget(named(new QPushButton(QStringLiteral("Apply"), content), "SpTBXButton1"), 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Strength"), content), 4, 0);
    grid->addWidget(trackBar("SpTBXTrackBar4", 0, 100, content), 4, 1, 1, 2);
    grid->addWidget(named(new QPushButton(QStringLiteral("Apply"), content), "SpTBXButton2"), 5, 1);
    grid->addWidget(named(new QCheckBox(QStringLiteral("Only change current color"), content),
                          "SpTBXCheckBox4"),
                    6, 0, 1, 3);
    grid->addWidget(
        named(new QPushButton(QStringLiteral("Reduce Palette By One"), content), "SpTBXButton5"), 7,
        0, 1, 3);
    grid->addWidget(
        named(new QPushButton(QStringLiteral("Pixelate Icon"), content), "SpTBXButton8"), 8, 0, 1,
        3);
    grid->setRowStretch(9, 1);
    return content;
}

QWidget* TForm1::toolSettingsContent() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto addBar = [&](const char* caption, const char* name, int low, int high) {
        column->addWidget(new QLabel(QString::fromLatin1(caption), content));
        column->addWidget(trackBar(name, low, high, content));
    };
    addBar("Brush Size", "SpTBXTrackBar5", 1, 10);
    addBar("Range", "SpTBXTrackBar7", 0, 100);
    addBar("Color Mixer (steps)", "SpTBXTrackBar6", 2, 19);
    const std::pair<const char*, const char*> toolBoxes[] = {
        {"SpTBXCheckBox1", "Show Grid"},
        {"SpTBXCheckBox2", "Use Brush after Color Select"},
        {"SpTBXCheckBox3", "Use Alpha (Right Click)"},
        {"SpTBXCheckBox10", "Use two by two Pixel Style"}};
    for (const auto& [name, caption] : toolBoxes) {
        column->addWidget(named(new QCheckBox(QString::fromLatin1(caption), content), name));
    }
    for (const OptionCheckBox& option : optionCheckBoxes()) {
        if (std::string_view(option.objectName) != "SpTBXCheckBox5") {
            column->addWidget(named(new QCheckBox(QString::fromLatin1(option.caption), content),
                                    option.objectName));
        }
    }
    column->addWidget(new QLabel(QStringLiteral("Alpha Color"), content));
    column->addWidget(colorListBox("SpTBXColorListBox1", content));
    column->addWidget(new QLabel(QStringLiteral("Pixel Grid"), content));
    column->addWidget(colorListBox("SpTBXColorListBox2", content));
    column->addWidget(
        named(new QPushButton(QStringLiteral("Create Var Dump"), content), "SpTBXButton3"));
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* TForm1::mixerContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* row = new QHBoxLayout;
    for (const char* name : {"Shape1", "Shape2"}) {
        auto* shape = named(new QFrame(content), name);
        shape->setFixedSize(16, 16);
        shape->setFrameShape(QFrame::Box);
        shape->setAutoFillBackground(true);
        row->addWidget(shape);
    }
    auto* view = new BitmapView(
        QStringLiteral("Image10"), [] { return &vars().colorPanels.mixer; }, content);
    pictureViews_.push_back(view);
    row->addWidget(view, 1);
    row->addWidget(
        named(new QPushButton(QStringLiteral("FG Color -> BG Color"), content), "SpTBXButton11"));
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

QWidget* TForm1::tipsContent() {
    auto* content = new QWidget;
    auto* memo = named(new QTextEdit(content), "Memo1");
    memo->setReadOnly(true);
    auto* picture = named(new QLabel(content), "Image12");
    picture->setPixmap(QPixmap(QStringLiteral(":/app/icon.png")));
    picture->resize(32, 32);
    named(new QCheckBox(QStringLiteral("Show on Start"), content), "SpTBXCheckBox5")->adjustSize();
    return content;
}

QWidget* TForm1::newVersionContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addWidget(
        named(new QLabel(QStringLiteral("  Program Restart Required"), content), "SpTBXLabel1"));
    column->addWidget(named(new QLabel(QStringLiteral("Would you like to restart now?"), content),
                            "SpTBXLabel2"));
    auto* row = new QHBoxLayout;
    row->addWidget(named(new QPushButton(QStringLiteral("Restart"), content), "SpTBXButton6"));
    row->addWidget(named(new QPushButton(QStringLiteral("Later"), content), "SpTBXButton7"));
    column->addLayout(row);
    return content;
}

QWidget* TForm1::aboutContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    auto* picture = named(new QLabel(content), "Image16");
    picture->setPixmap(QPixmap(QStringLiteral(":/app/splash.png"))
                           .scaled(290, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(picture, 0, Qt::AlignCenter);
    return content;
}

QWidget* TForm1::animateContent() {
    auto* content = new QWidget;
    auto* column = columnOf(content);
    animList_ = named(new QListWidget(content), "ListBox2");
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col) {
            animList_->addItem(QStringLiteral("#%1.%2@100").arg(col).arg(row));
        }
    }
    column->addWidget(animList_, 1);
    column->addLayout(buttonRow(content, {{"ToolButton16", "Clear"}}));
    return content;
}
