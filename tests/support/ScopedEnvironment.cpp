/*
 * Changes environment variables and undoes the changes on destruction. Every change goes through
 * set or clear, which first call remember, so saved_ holds the value from before the first change,
 * and the destructor writes those values back.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // The C library keeps the zone it last read, so it has to read TZ again after the restore.
    if (saved_.count("TZ"))
        ::tzset();
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::clear(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

void ScopedEnvironment::locale(const std::string& lang, const std::string& language) {
    // LANGUAGE is cleared even when it is set again below; its old value is already remembered by
    // then.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_ADDRESS", "LANGUAGE"})
        clear(name);
    set("LANG", lang);
    if (!language.empty())
        set("LANGUAGE", language);
}

void ScopedEnvironment::timeZone(const std::string& zone) {
    set("TZ", zone);
    ::tzset();
}

void ScopedEnvironment::proxies(const std::optional<std::string>& httpProxy,
                                const std::optional<std::string>& httpsProxy,
                                const std::optional<std::string>& noProxy) {
    const std::pair<const char*, const std::optional<std::string>*> lowerCase[] = {
        {"http_proxy", &httpProxy}, {"https_proxy", &httpsProxy}, {"no_proxy", &noProxy}};
    for (const auto& [name, value] : lowerCase) {
        // An absent value clears the variable, while an empty string sets it to empty.
        if (*value)
            set(name, **value);
        else
            clear(name);
    }
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
        clear(name);
}

void ScopedEnvironment::remember(const std::string& name) {
    // Setting a variable to "a" and then "b" must still restore what stood before "a".
    if (saved_.count(name))
        return;
    const char* value = std::getenv(name.c_str());
    // Copied at once, since a later setenv may invalidate the pointer; nullopt marks a variable
    // that was unset, as distinct from an empty one.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace testsupport
