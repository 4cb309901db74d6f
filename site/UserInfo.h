#pragma once

#include "site/Serializable.h"

#include <string>

namespace Site {

// The signed-in user: the profile's display name and encoded user id.
class UserInfo : public Serializable {
public:
    UserInfo() = default;
    UserInfo(const std::string& name, const std::string& userId);

    std::string toJson() const override;
    void fromJson(const std::string& text) override;

    std::string name;
    std::string userId;

    static const std::string NameKey;
    static const std::string UserIdKey;
};

}  // namespace Site
