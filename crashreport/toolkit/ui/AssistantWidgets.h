#pragma once

#include "crashreport/toolkit/forms/NVAssistant.h"

#include <QPushButton>
#include <QWidget>

// A button of an assistant page, drawn as a vertical colour run of its own base colour.
class AssistantButton : public QPushButton {
    Q_OBJECT
public:
    AssistantButton(const NVButton& item, QWidget* parent);

    // The base colour and the step by which every second line is lowered.
    struct Run {
        QColor base;
        int red, green, blue;
    };
    static Run runFor(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Run run_;
};

// A picture on an assistant page, with an optional border and a hand cursor when clickable.
class AssistantImage : public QWidget {
    Q_OBJECT
public:
    AssistantImage(const NVImage& item, int margin, QWidget* parent);
    void setPicture(INVBitmap bitmap);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const NVImage& item_;
    int margin_;
    INVBitmap picture_;
    bool pressed_ = false;
};

// The picture as an image that shares nothing with the bitmap.
QImage ImageOfBitmap(const NVBitmap& bitmap);
