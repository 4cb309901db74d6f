/*
 * Asks for the calling thread's UI language on each lookup, so a language switch affects the next
 * call; the other two forms convert what load() returns.
 */
#include "uikit/UIStrings.h"

#include "platform/ui/StringTable.h"
#include "settings/RegionalSettings.h"
#include "toolkit/TextConversion.h"

#include <QtCore/QString>

std::string UIStrings::load(unsigned id) {
    return platform::ui::StringTable::loadString(id, RegionalSettings::threadUILanguage());
}

QString UIStrings::text(unsigned id) {
    return QString::fromStdString(load(id));
}

std::wstring UIStrings::wideText(unsigned id) {
    return MovaroWinToolkit::Utf8ToUtf16(load(id));
}
