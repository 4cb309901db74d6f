#pragma once

#include "webview/CEFBaseWebViewDialog.h"

#include <string>

// The window of a pop-up that a page of the main window opened: the engine
// creates its browser into this dialog. After every load it fits itself to
// the page, limited to the screen's work area; windows its page opens go to
// the user's web browser, http and https only. Its navigation and load
// errors are logged. Owned and closed by the main window. UI thread only.
class CEFPopUpWebViewDialog : public CEFBaseWebViewDialog {
public:
    static constexpr unsigned TitleText = 111;

    explicit CEFPopUpWebViewDialog(QWidget* parent = nullptr);
    CEFPopUpWebViewDialog(BrowserCreatedElsewhere, QWidget* parent = nullptr);

    // Sets the client area to the page's size in pixels, limited to the work
    // area of the screen the window is on.
    void setPopupClientWindowSize(int width, int height);

    // URL of the frame whose load started or ended last.
    std::string currentURL;

    void OnLoadStart(Browser& browser, bool isMainFrame) override;
    void OnLoadEnd(Browser& browser, bool isMainFrame, int httpStatusCode) override;
    void OnLoadError(Browser& browser, bool isMainFrame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    bool OnBeforePopup(Browser& browser, const std::string& targetUrl, PopupTarget& target) override;
    void OnAfterCreated(const std::shared_ptr<Browser>& browser) override;

protected:
    void OnInitDialog() override;

private:
    void fitToContent(Browser& browser);
    void resizeWithinScreen(int width, int height);

    // A size the page asked for stands until the next page: the automatic fit
    // of the same page may answer after it and must not undo it.
    bool sizedByPage_ = false;
};
