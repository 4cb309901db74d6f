#pragma once

#include <map>
#include <memory>
#include <string>

namespace MV {

// A copy of the pointer mapped to the key, or an empty pointer when the key is
// absent; the map is left as it is.
template <typename V>
std::shared_ptr<V> findValue(const std::map<std::string, std::shared_ptr<V>>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::shared_ptr<V>() : it->second;
}

}  // namespace MV
