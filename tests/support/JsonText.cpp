/*
 * Parses text with jsoncpp's default reader settings, given exact bounds.
 */
#include "tests/support/JsonText.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

namespace testsupport {

Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    // newCharReader() hands over ownership, so the pointer must delete the reader.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
}

}  // namespace testsupport
