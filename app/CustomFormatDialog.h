#pragma once

#include <QWidget>

class QLabel;
class QSpinBox;

// "Define Custome Format": frame counts and frame size of a custom sheet. Modeless, on top, with
// no border icons; Create sets the sheet geometry and accepts, every other way of closing it
// cancels.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QSpinBox* countX() const { return counts_[0]; }
    QSpinBox* countY() const { return counts_[1]; }
    QSpinBox* frameWidth() const { return sizes_[0]; }
    QSpinBox* frameHeight() const { return sizes_[1]; }
    void create();
    void cancel();

signals:
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildClient(QWidget* client);

    QLabel* caption_ = nullptr;
    QSpinBox* counts_[2];
    QSpinBox* sizes_[2];
};
