#pragma once

#include <string>

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

// The confirmation a page can ask for before its window closes, with the
// page's own caption and text, set by the owner before each showing. Runs
// modally on the UI thread, as often as needed: exec() gives IDOK for
// "Continue" (the window stays) and IDCANCEL for "Close", Escape or closing.
//
// Controls by object name: "1039" the text, "1" Continue, "2" Close.
class ProtectedModeAlertDialog : public QDialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit ProtectedModeAlertDialog(QWidget* parent = nullptr);

    std::wstring alertTitle;
    std::wstring alertText;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    QLabel* textLabel_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};
