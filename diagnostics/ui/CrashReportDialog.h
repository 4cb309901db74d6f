#pragma once

#include <functional>
#include <mutex>
#include <string>

#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The question after a crash ("Problem Report"): may the pending crash reports
// be sent, with an optional name, e-mail address and comment, and should the
// choice be remembered. A modeless dialog; it hands the button pressed and the
// check box to the result callback once and closes its window. The owner
// reads the texts afterwards. The controls carry their resource ids as object
// names ("1005" name, "1043" e-mail, "1042" comments, "1044" check box,
// "1" Send Report, "2" Don't send).
class CrashReportDialog : public QDialog {
public:
    // result: ResultSend or ResultDontSend; remember: 1 when "Don't ask
    // again" was ticked, else 0.
    using ResultCallback = std::function<void(int result, int remember)>;

    explicit CrashReportDialog(QWidget* parent = nullptr);
    ~CrashReportDialog() override;

    void SetResultCallback(ResultCallback callback);

    std::wstring GetUserName() const;
    std::wstring GetUserEmail() const;
    std::wstring GetComments() const;

    void OnSendReport();
    // Also Escape and the close box; the three texts are emptied.
    void OnDontSend();

    static constexpr int TemplateId = 184;
    static constexpr int ResultSend = 1;
    static constexpr int ResultDontSend = 2;

protected:
    void reject() override;

private:
    // Takes the values from the controls (save) or puts them there.
    void DoDataExchange(bool save);
    void FireResult(int result, int remember);
    void layOut();

    std::wstring userName_;
    std::wstring userEmail_;
    std::wstring comments_;
    int dontAskAgain_ = 0;
    ResultCallback resultCallback_;
    std::mutex callbackLock_;

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* emailEdit_ = nullptr;
    QPlainTextEdit* commentsEdit_ = nullptr;
    QCheckBox* dontAskAgainBox_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* dontSendButton_ = nullptr;
};
