#pragma once

#include <QDialog>
#include <QMessageBox>

class QDialogButtonBox;

// The program's one message box: a frameless dialog on the program's colours with a painted
// frame, otherwise the contract of the standard message box.
class StyledMessageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr QRgb background = 0xBECAE9; // TColor $E9CABE
    static constexpr QRgb frameGrey = 0x8A8A8A;
    static constexpr QRgb frameBlue = 0x486989; // TColor $896948
    static constexpr QRgb cornerLight = 0xCCCCCC;

    StyledMessageDialog(const QString& message, QMessageBox::Icon type,
                        QMessageBox::StandardButtons buttons, int helpContext,
                        QWidget* parent = nullptr);

    QAbstractButton* button(QMessageBox::StandardButton which) const;
    int helpContext() const { return helpContext_; }

    // Escape and closing give the answer of Cancel, else No, else OK.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QDialogButtonBox* buttons_;
    QMessageBox::StandardButton escapeButton_;
    int helpContext_;
};

// Shows the message modally at the centre of the screen and returns the button chosen.
QMessageBox::StandardButton StyledMessageDlg(const QString& message, QMessageBox::Icon type,
                                             QMessageBox::StandardButtons buttons,
                                             int helpContext = 0, QWidget* parent = nullptr);
