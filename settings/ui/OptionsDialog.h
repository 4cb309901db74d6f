#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QtWidgets/QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace platform {
namespace ui {
class MessageWindow;
}
}  // namespace platform

// The client's options window: the tray icon (and with it the start at
// log-on), whether the sync service keeps its sync log, and the proxy of the
// sync service and of the client itself. It asks the service for its
// keep-logs choice over the settings store's log-settings channel; on OK it
// writes everything back and hands over to the application through the
// applied callback. Used modeless, on the UI thread only.
//
// Each control's object name is its control id ("1000", "1020", ...).
class OptionsDialog : public QDialog {
public:
    static constexpr int TemplateId = 102;

    explicit OptionsDialog(QWidget* parent = nullptr);
    ~OptionsDialog() override;

    std::function<void()> appliedCallback;
    std::function<void()> closedCallback;
    // Whether the OK being processed changes the client's own proxy.
    bool webViewProxyChanged = false;

    // The posted messages of the log-settings channel; 1 when handled here.
    intptr_t DefWindowProc(unsigned message, uintptr_t wParam, intptr_t lParam);

    bool isValidProxyHost(int controlId) const;
    bool isValidProxyPort(int controlId) const;

    // OK (the default button, Enter) and Cancel (Escape, the close box).
    void accept() override;
    void reject() override;

private:
    void DoDataExchange(bool saveAndValidate);
    void takeEditedPort(int controlId, std::wstring& port) const;
    void OnInitDialog();
    void OnOK();
    void OnCancel();
    void layOut();

    void onKeepLogsClicked();
    void onServiceNoCustomProxy();
    void onServiceCustomProxy();
    void onWebViewNoCustomProxy();
    void onWebViewCustomProxy();
    void onProxyFieldChanged(int controlId);

    void enableServiceProxyControls(bool enable);
    void enableWebViewProxyControls(bool enable);
    void updateOkButton();

    void applySettings();
    void hasWebViewProxyChanged();

    QLineEdit* edit(int controlId) const;
    void enableControl(int controlId, bool enable);

    // The dialog's values, exchanged with the controls by DoDataExchange.
    int trayIconVisible_ = 0;
    int keepLogs_ = 0;
    int serviceProxyMode_ = 0;
    std::wstring serviceProxyHost_;
    std::wstring serviceProxyPort_;
    int webViewProxyMode_ = 0;
    std::wstring webViewProxyHost_;
    std::wstring webViewProxyPort_;

    bool serviceHostValid_ = true;
    bool servicePortValid_ = true;
    bool webViewHostValid_ = true;
    bool webViewPortValid_ = true;

    QCheckBox* trayIconBox_ = nullptr;
    QCheckBox* keepLogsBox_ = nullptr;
    QButtonGroup* serviceProxyGroup_ = nullptr;
    QButtonGroup* webViewProxyGroup_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;

    // Where the log-settings channel posts; the dialog closes the channel it
    // opened, and only that one, when it goes.
    std::unique_ptr<platform::ui::MessageWindow> messageWindow_;
};
