#pragma once

#include <optional>
#include <utility>

namespace Site {

// The answer of a web API call: an error code (Site::ErrorCode) or a value.
template <typename T>
struct Result {
    static Result fromError(int code) {
        Result result;
        result.error = code;
        return result;
    }

    static Result fromValue(T value) {
        Result result;
        result.value = std::move(value);
        return result;
    }

    std::optional<int> error;
    std::optional<T> value;
};

}  // namespace Site
