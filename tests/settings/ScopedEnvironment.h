#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// Sets or clears environment variables for one test and puts the old values
// back when it goes out of scope.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    void clear(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

    // Only LANG set, every other locale variable cleared.
    void locale(const std::string& lang, const std::string& language = std::string()) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_ADDRESS", "LANGUAGE"})
            clear(name);
        set("LANG", lang);
        if (!language.empty())
            set("LANGUAGE", language);
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name))
            return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport
