/*
 * Registers the embedded font files with Qt once and builds fonts whose face names resolve to the
 * embedded family by substitution. The singleton's constructor does the registering, so font()
 * cannot run before it. The static faceName() and weight() need no instance.
 */
#include "uikit/MVFontHelper.h"

#include "resources/ResourcePaths.h"
#include "toolkit/LogRoute.h"

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>

#include <algorithm>

namespace {
// The family that the embedded files declare.
constexpr const char* EmbeddedFamily = "Lato";
}  // namespace

MVFontHelper& MVFontHelper::instance() {
    static MVFontHelper helper;
    return helper;
}

MVFontHelper::MVFontHelper() {
    const char* const* names = ResourcePaths::fontNames();
    for (int i = 0; i < ResourcePaths::FontCount; ++i) {
        QFile file(QString::fromStdString(ResourcePaths::asset(ResourcePaths::RawDataType, names[i], 1033)));
        // A missing resource is skipped without a word.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Qt gives -1 for data it cannot load as a font; the failure is logged and the remaining
        // files are still tried.
        if (QFontDatabase::addApplicationFontFromData(file.readAll()) < 0)
            logErrorFormat("%s: failed to load font \"%s\"", "MVFontHelper", names[i]);
    }
    // Semibold shares Light's face name and unknown styles share Bold's, so these three cover each
    // name that faceName() can return.
    for (int style : {Regular, Light, Bold})
        QFont::insertSubstitution(QString::fromStdString(faceName(style)), EmbeddedFamily);
}

std::string MVFontHelper::faceName(int style) {
    switch (style) {
    case Regular:
        return std::string(FamilyName) + " Rg";
    case Light:
    case Semibold:
        return std::string(FamilyName) + " Lt";
    default:
        return FamilyName;
    }
}

int MVFontHelper::weight(int style) {
    switch (style) {
    case Light:
        return 300;
    case Bold:
        return 700;
    case Semibold:
        return 600;
    default:
        return 400;
    }
}

QFont MVFontHelper::font(int style, bool underline, double height) const {
    QFont font(QString::fromStdString(faceName(style)));
    // Qt refuses a pixel size of 0 or less, so a height below 1 becomes 1; 22.5 becomes 22.
    font.setPixelSize(std::max(1, static_cast<int>(height)));
    font.setWeight(static_cast<QFont::Weight>(weight(style)));
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}
