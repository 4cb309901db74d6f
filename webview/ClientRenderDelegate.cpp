/*
 * Compares each report with one stored flag that starts false, so a first report of false sends
 * nothing.
 */
#include "webview/ClientRenderDelegate.h"

#include "webview/Browser.h"
#include "webview/ProcessMessage.h"

void ClientRenderDelegate::OnFocusedNodeChanged(Browser& browser, bool editable) {
    if (editable == lastNodeEditable)
        return;
    lastNodeEditable = editable;
    browser.SendProcessMessage(ProcessMessage{FocusedNodeChangedMessage, {BridgeValue::fromBool(editable)}});
}
