/*
 * Builds the fixed-size frameless splash window: a full-size picture label with a transparent step
 * label over it, centred on the primary screen. showStartupStep sets the step text and repaints at
 * once only while the window is visible.
 */
#include "app/SplashScreen.h"

#include "app/ColorConvert.h"
#include "app/ObjectNames.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QString::fromLatin1(names::splashScreen));
    setFixedSize(clientWidth, clientHeight);
    auto* picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(names::splashPicture));
    picture->setPixmap(QPixmap(QStringLiteral(":/app/splash.png")));
    picture->setGeometry(0, 0, clientWidth, clientHeight);

    label1_ = new QLabel(this);
    label1_->setObjectName(QString::fromLatin1(names::splashStepLabel));
    label1_->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("MS calibri"));
    font.setPixelSize(9);
    label1_->setFont(font);
    QPalette palette = label1_->palette();
    palette.setColor(QPalette::WindowText, qColorOf(12961221));
    label1_->setPalette(palette);
    // The step label is inset 15 px on each side, so it is 350 − 30 = 320 px wide and 14 px tall
    // at y = 12.
    label1_->setGeometry(15, 12, clientWidth - 30, 14);

    // With no primary screen the window stays at its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void TSplashScreen::showStartupStep(const QString& text) {
    label1_->setText(text);
    // A hidden window skips the synchronous repaint; the text is still set for when it shows.
    if (isVisible()) {
        repaint();
    }
}
