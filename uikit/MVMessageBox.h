#pragma once

#include <string>

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

// The program's own two-button message box. It sizes itself to its texts
// and to the screen's resolution, in the program's typeface, and answers
// with the second button on Enter and Escape alike. Runs modally on the UI
// thread: exec() gives IDOK for the first button and IDCANCEL for the
// second one, Escape or closing.
//
// Controls by object name: "1121" the text, "1122" the icon, "1" and "2" the
// buttons.
class MVMessageBox : public QDialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // Client size for texts measured at a scale: (max(OK width + Cancel width
    // + 50, text width) + 94, max(text height, 64) + OK height + 30), both
    // times the scale, truncated.
    static QSize clientSize(const QSize& text, const QSize& okText, const QSize& cancelText, double scale);

    MVMessageBox(const std::wstring& title, const std::wstring& text, const std::wstring& okText,
                 const std::wstring& cancelText, QWidget* parent = nullptr);

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void layOut();

    std::wstring title_;
    std::wstring text_;
    std::wstring okText_;
    std::wstring cancelText_;

    QLabel* textLabel_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    double scale_ = 1.0;
};
