#pragma once

#include <QWidget>

class QLabel;

// The borderless start-up picture that names each start-up step.
class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int clientWidth = 350;
    static constexpr int clientHeight = 229;

    explicit TSplashScreen(QWidget* parent = nullptr);
    // Paints the text at once, without running any pending event.
    void showStartupStep(const QString& text);

private:
    QLabel* label1_;
};
