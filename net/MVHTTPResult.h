#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The answer of one HTTP exchange as the layers above hand it upwards: an
// error whose meaning the filling layer defines, or the response.
struct MVHTTPResult {
    struct Response {
        uint16_t status = 0;
        std::vector<char> body;
    };

    std::optional<int> error;
    std::optional<Response> response;

    void reset() {
        error.reset();
        response.reset();
    }
};
