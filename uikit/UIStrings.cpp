#include "uikit/UIStrings.h"

#include "platform/ui/StringTable.h"
#include "settings/RegionalSettings.h"

std::string UIStrings::load(unsigned id) {
    return platform::ui::StringTable::loadString(id, RegionalSettings::threadUILanguage());
}
