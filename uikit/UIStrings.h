#pragma once

#include <string>

// The program's texts in the calling thread's UI language, the one the
// language choice switches the UI thread to; English where that language's
// table lacks the id.
class UIStrings {
public:
    static std::string load(unsigned id);
};
