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
        if (QFontDatabase::addApplicationFontFromData(file.readAll()) < 0)
            logErrorFormat("%s: failed to load font \"%s\"", "MVFontHelper", names[i]);
    }
    for (int style : {1, 2, 3})
        QFont::insertSubstitution(QString::fromStdString(faceName(style)), EmbeddedFamily);
}

std::string MVFontHelper::faceName(int style) {
    switch (style) {
    case 1:
        return std::string(FamilyName) + " Rg";
    case 2:
    case 4:
        return std::string(FamilyName) + " Lt";
    default:
        return FamilyName;
    }
}

int MVFontHelper::weight(int style) {
    switch (style) {
    case 2:
        return 300;
    case 3:
        return 700;
    case 4:
        return 600;
    default:
        return 400;
    }
}

QFont MVFontHelper::font(int style, bool underline, double height) const {
    QFont font(QString::fromStdString(faceName(style)));
    font.setPixelSize(std::max(1, static_cast<int>(height)));
    font.setWeight(static_cast<QFont::Weight>(weight(style)));
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}
