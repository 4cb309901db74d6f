#pragma once

#include <functional>
#include <string>

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

// Tells the user that the server no longer supports this version of the
// client, with the server's message as caption and text, and offers an
// update check. Modal, on the UI thread: exec() gives IDOK for "OK" and for
// the update button (after its callback ran), IDCANCEL for Escape or closing.
//
// Controls by object name: "1045" the text, "1046" the update button, "1" OK.
class UnsupportedStatusDialog : public QDialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // An empty button text keeps the dialog's own ("Check for updates").
    UnsupportedStatusDialog(const std::wstring& message, const std::wstring& updateButtonText,
                            QWidget* parent = nullptr);

    std::function<void()> checkForUpdatesCallback;

    void reject() override;

private:
    void OnInitDialog();

    std::wstring message_;
    std::wstring updateButtonText_;
    QLabel* messageLabel_ = nullptr;
    QPushButton* updateButton_ = nullptr;
};
