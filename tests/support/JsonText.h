#pragma once

#include <json/value.h>

#include <string>

namespace testsupport {

// The JSON document of the text; a test expectation fails (naming the text)
// when it does not parse, and the value is then null.
Json::Value parseJson(const std::string& text);

}  // namespace testsupport
