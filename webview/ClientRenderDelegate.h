#pragma once

class Browser;

// The renderer side of the page bridge: tells a browser's client whether the
// focused element of its page takes typing, as the process message
// "ClientRenderer.FocusedNodeChanged" (argument 0: editable), only when that
// differs from what it told last.
class ClientRenderDelegate {
public:
    static constexpr const char* FocusedNodeChangedMessage = "ClientRenderer.FocusedNodeChanged";

    void OnFocusedNodeChanged(Browser& browser, bool editable);

private:
    bool lastNodeEditable = false;
};
