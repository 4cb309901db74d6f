#pragma once

#include <string>

#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The prompt for proxy credentials: user name, hidden password, whether to
// remember them, and "Do not ask again". Runs modally on the UI thread;
// exec() gives IDOK for "OK" and for "Do not ask again", IDCANCEL for
// "Cancel", Escape or closing. The answers stay readable after it closed.
//
// Controls by object name: "1004" user name, "1005" password, "1006"
// remember, "1007" do not ask again, "1" OK, "2" Cancel.
class ProxyAuthDailog : public QDialog {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    explicit ProxyAuthDailog(QWidget* parent = nullptr);

    std::wstring getUserName() const { return userName_; }
    std::wstring getPassword() const { return password_; }
    bool rememberCredentials() const { return rememberCredentials_; }
    bool doNotAskAgain() const { return doNotAskAgain_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void readFields();

    std::wstring userName_;
    std::wstring password_;
    bool rememberCredentials_ = true;
    bool doNotAskAgain_ = false;

    QLineEdit* userNameField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
