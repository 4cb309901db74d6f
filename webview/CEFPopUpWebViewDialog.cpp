/*
 * Fits a pop-up window to its page. Each finished load, and a browser handed over with a page
 * already in it, runs a script that measures the page; the answer comes back through a callback
 * and resizes the window within the screen. A size set through setPopupClientWindowSize takes
 * precedence over that measurement until the next load starts, which one shared flag keeps track
 * of.
 */
#include "webview/CEFPopUpWebViewDialog.h"

#include "toolkit/LogRoute.h"
#include "uikit/UIStrings.h"
#include "webview/Browser.h"

#include <QtCore/QPointer>
#include <QtGui/QScreen>

#include <algorithm>
#include <sstream>

namespace {

// The page's size: the largest of the body's and the root element's
// scroll, offset and client sizes, as "width,height".
const char* const FitScript = R"((function getDocHeight() {
  var body = document.body || document.documentElement, root = document.documentElement;
  var height = Math.max(body.scrollHeight, root.scrollHeight, body.offsetHeight, root.offsetHeight,
                        body.clientHeight, root.clientHeight);
  var width = Math.max(body.scrollWidth, root.scrollWidth, body.offsetWidth, root.offsetWidth,
                       body.clientWidth, root.clientWidth);
  return width + "," + height;
})())";

// Matches only at the start of the URL and with regard to case. It is narrower than
// openInExternalBrowser, which would also take "streamapp:".
bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

CEFPopUpWebViewDialog::CEFPopUpWebViewDialog(QWidget* parent) : CEFBaseWebViewDialog(parent) {}

CEFPopUpWebViewDialog::CEFPopUpWebViewDialog(BrowserCreatedElsewhere tag, QWidget* parent)
    : CEFBaseWebViewDialog(tag, parent) {}

void CEFPopUpWebViewDialog::OnInitDialog() {
    CEFBaseWebViewDialog::OnInitDialog();
    setWindowTitle(UIStrings::text(TitleText));
}

// Clearing the flag here lets the new page be measured again, even if the previous one had set its
// own size.
void CEFPopUpWebViewDialog::OnLoadStart(Browser& browser, bool) {
    currentURL = browser.GetURL();
    logDebugFormat("%s: navigate to %s", "CEFPopUpWebViewDialog::OnLoadStart", currentURL.c_str());
    loadRequested = false;
    sizedByPage_ = false;
}

void CEFPopUpWebViewDialog::OnLoadEnd(Browser& browser, bool, int) {
    currentURL = browser.GetURL();
    fitToContent(browser);
}

// The engine may finish the first load before it hands the browser over.
void CEFPopUpWebViewDialog::OnAfterCreated(const std::shared_ptr<Browser>& created) {
    CEFBaseWebViewDialog::OnAfterCreated(created);
    // An empty URL means there is no page to measure yet; OnLoadEnd does the fit later.
    if (!created->GetURL().empty())
        fitToContent(*created);
}

// Only logs; the base's handler is not called. The code is printed as unsigned hex, so -105
// appears as 0xFFFFFF97.
void CEFPopUpWebViewDialog::OnLoadError(Browser&, bool, int errorCode, const std::string& errorText,
                                        const std::string& failedUrl) {
    const char* tag = "CEFPopUpWebViewDialog::OnLoadError";
    logErrorFormat("%s: Error message = %s", tag, errorText.c_str());
    logErrorFormat("%s: status code = 0x%X . URL = %s", tag, static_cast<unsigned>(errorCode), failedUrl.c_str());
}

bool CEFPopUpWebViewDialog::OnBeforePopup(Browser&, const std::string& targetUrl, PopupTarget&) {
    // The pop-up shows other sites' pages: only web addresses leave it, for
    // the user's web browser.
    if (isWebAddress(targetUrl))
        openInExternalBrowser(targetUrl);
    else if (!targetUrl.empty())
        logWarningFormat("%s: refused to open %s", "CEFPopUpWebViewDialog::OnBeforePopup", targetUrl.c_str());
    // The answer is the same for an opened, a refused and an empty URL, and the target is left
    // unfilled.
    return true;
}

void CEFPopUpWebViewDialog::fitToContent(Browser& browser) {
    // The callback may run after the dialog is deleted; the QPointer is null by then, so it must
    // be tested before any member is used.
    QPointer<CEFPopUpWebViewDialog> self(this);
    browser.EvaluateJavaScript(FitScript, [self](const std::string& size) {
        int width = 0;
        int height = 0;
        char comma = 0;
        std::istringstream text(size);
        // "1024,768" gives 1024 and 768; an empty or malformed answer, or a size of 0, leaves the
        // window as it is. The flag is read when the answer arrives, so a size set while the
        // script ran still wins.
        if (self && !self->sizedByPage_ && text >> width >> comma >> height && comma == ',' && width > 0 &&
            height > 0)
            self->resizeWithinScreen(width, height);
    });
}

void CEFPopUpWebViewDialog::setPopupClientWindowSize(int width, int height) {
    sizedByPage_ = true;
    resizeWithinScreen(width, height);
}

void CEFPopUpWebViewDialog::resizeWithinScreen(int width, int height) {
    QScreen* screen = this->screen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        // resize() sets the size without the frame, so the frame's width on each side is taken off
        // the work area. With 1920x1040 available, 8 pixels left, right and below and 31 above,
        // the limit is 1904x1001.
        const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        width = std::min(width, work.width() - frame.left() - frame.right());
        height = std::min(height, work.height() - frame.top() - frame.bottom());
    }
    resize(width, height);
}
