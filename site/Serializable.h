#pragma once

#include <string>

namespace Site {

// A record of the web API client that travels and is stored as JSON text.
class Serializable {
public:
    virtual ~Serializable() = default;
    // The compact JSON text of the record, ending with a line feed.
    virtual std::string toJson() const = 0;
    // Replaces every field from the text; text that is not usable leaves the
    // fields empty.
    virtual void fromJson(const std::string& text) = 0;
};

}  // namespace Site
