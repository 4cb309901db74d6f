#pragma once

#include <string>

class QString;

// The program's texts in the calling thread's UI language, the one the
// language choice switches the UI thread to; English where that language's
// table lacks the id.
class UIStrings {
public:
    static std::string load(unsigned id);
    // The same text for a widget, and in the wide form of the message box.
    static QString text(unsigned id);
    static std::wstring wideText(unsigned id);
};
