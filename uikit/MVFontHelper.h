#pragma once

#include <string>

#include <QtGui/QFont>

// The program's typeface for native windows. Its four cuts are embedded
// (Lato, an open family, stands in for the face names the windows ask for)
// and registered with the application's font database on the first call of
// instance(), which needs a GUI application.
//
// Styles: Regular ("Proxima Nova Rg", 400), Light ("Proxima Nova Lt", 300),
// Bold ("Proxima Nova", 700), Semibold ("Proxima Nova Lt", 600), any other
// number "Proxima Nova" at 400.
class MVFontHelper {
public:
    enum Style : int { Regular = 1, Light = 2, Bold = 3, Semibold = 4 };

    static MVFontHelper& instance();

    // A font of the style at the given pixel height, truncated to whole pixels.
    QFont font(int style, bool underline, double height) const;

    static std::string faceName(int style);
    static int weight(int style);

    static constexpr const char* FamilyName = "Proxima Nova";

private:
    MVFontHelper();
};
