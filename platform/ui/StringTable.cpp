#include "platform/ui/StringTable.h"

#include "resources/ResourcePaths.h"

#include <QtCore/QFile>

#include <cstdlib>
#include <sstream>

namespace platform {
namespace ui {

std::mutex StringTable::lock_;
std::map<uint16_t, StringTable::Table> StringTable::tables_;

std::string StringTable::loadString(unsigned id, uint16_t languageId) {
    std::lock_guard<std::mutex> lock(lock_);
    for (uint16_t language : {languageId, FallbackLanguage}) {
        const Table* texts = table(language);
        if (!texts)
            continue;
        auto found = texts->find(id);
        if (found != texts->end())
            return found->second;
    }
    return {};
}

// Loaded on first use and kept; a language without a table is remembered as
// an empty one.
const StringTable::Table* StringTable::table(uint16_t languageId) {
    auto found = tables_.find(languageId);
    if (found == tables_.end()) {
        QFile file(QString::fromStdString(ResourcePaths::stringTable(languageId)));
        Table texts;
        if (file.open(QIODevice::ReadOnly))
            texts = parse(file.readAll().toStdString());
        found = tables_.emplace(languageId, std::move(texts)).first;
    }
    return found->second.empty() ? nullptr : &found->second;
}

// One text a line: the decimal id, a tab, the text, in which "\n" stands for
// a line break and "\\" for a backslash.
StringTable::Table StringTable::parse(const std::string& text) {
    Table texts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        char* end = nullptr;
        unsigned long id = std::strtoul(line.c_str(), &end, 10);
        if (end != line.c_str() + tab)
            continue;
        std::string value;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '\\')) {
                value += line[i + 1] == 'n' ? '\n' : '\\';
                ++i;
            } else {
                value += line[i];
            }
        }
        texts[static_cast<unsigned>(id)] = value;
    }
    return texts;
}

}  // namespace ui
}  // namespace platform
