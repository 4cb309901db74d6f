#pragma once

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
    ~ScopedEnvironment();

    void set(const std::string& name, const std::string& value);
    void clear(const std::string& name);

    // Only LANG set, every other locale variable cleared.
    void locale(const std::string& lang, const std::string& language = std::string());

    // TZ set and taken up by the C library at once (and again when restored).
    void timeZone(const std::string& zone);

    // The proxy variables: the given ones set, every other spelling cleared.
    void proxies(const std::optional<std::string>& httpProxy, const std::optional<std::string>& httpsProxy,
                 const std::optional<std::string>& noProxy = std::nullopt);

private:
    void remember(const std::string& name);

    std::map<std::string, std::optional<std::string>> saved_;
};

// The proxy variables of the environment for one test: the given ones set,
// every other spelling cleared.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::optional<std::string>& httpProxy = std::nullopt,
                              const std::optional<std::string>& httpsProxy = std::nullopt,
                              const std::optional<std::string>& noProxy = std::nullopt) {
        environment_.proxies(httpProxy, httpsProxy, noProxy);
    }

private:
    ScopedEnvironment environment_;
};

}  // namespace testsupport
