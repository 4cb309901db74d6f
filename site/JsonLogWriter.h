#pragma once

#include <json/value.h>
#include <json/writer.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace MV {
class BoundedLogText;
}

// Writes a JSON value for a log line exactly as the JSON library's styled
// writer lays it out (one member or element per line, three spaces a level,
// short arrays of plain values on one line, comments where the reader found
// them), into a bounded log text. Once the text is full the rest is only
// measured: the work follows the value, not the indented text, which for a
// deeply nested value is thousands of times longer.
class JsonLogWriter {
public:
    explicit JsonLogWriter(MV::BoundedLogText& out);

    void write(const Json::Value& root);

private:
    void writeValue(const Json::Value& value);
    void writeObject(const Json::Value& value);
    void writeArray(const Json::Value& value);
    // The texts of the elements when the array goes on one line; empty when
    // it takes a line per element.
    std::vector<std::string> oneLineElements(const Json::Value& value);
    std::string plainText(const Json::Value& value);

    void put(std::string_view text);
    void put(char c);
    void writeIndent();
    void writeWithIndent(std::string_view text);
    void writeCommentBefore(const Json::Value& value);
    void writeCommentAfter(const Json::Value& value);

    MV::BoundedLogText& out_;
    // Writes plain values, strings escaped as the styled writer escapes them.
    Json::FastWriter plainWriter_;
    std::size_t indent_ = 0;
    bool empty_ = true;
    char last_ = 0;
};
