#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace ui {

// The program's string tables, one per UI language, with English (1033) as
// the fall-back for a language without a table or a table without the id.
// Texts are UTF-8. Safe to use from any thread. The caller names the
// language (UIStrings looks texts up in the thread's UI language).
class StringTable {
public:
    static constexpr uint16_t FallbackLanguage = 1033;

    // The text in the caller's language; empty when neither that language
    // nor English has the id.
    static std::string loadString(unsigned id, uint16_t languageId);

private:
    using Table = std::map<unsigned, std::string>;
    static const Table* table(uint16_t languageId);
    static Table parse(const std::string& text);

    static std::mutex lock_;
    static std::map<uint16_t, Table> tables_;
};

}  // namespace ui
}  // namespace platform
