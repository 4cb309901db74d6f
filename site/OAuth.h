#pragma once

#include "site/Serializable.h"

#include <string>

namespace Site {

// The token pair of the web API. Both tokens are written even when empty.
class OAuth : public Serializable {
public:
    OAuth() = default;
    OAuth(const std::string& accessToken, const std::string& refreshToken);

    std::string toJson() const override;
    void fromJson(const std::string& text) override;

    // Both tokens present.
    bool isValid() const;

    std::string accessToken;
    std::string refreshToken;

    static const std::string AccessTokenKey;
    static const std::string RefreshTokenKey;
};

}  // namespace Site
