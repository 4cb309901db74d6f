/*
 * Walks a JSON tree once and sends its text piece by piece to the bounded log, with objects and
 * arrays recursing through writeValue. Two members describe the end of what was sent: empty_ and
 * last_. writeIndent reads them to decide whether a line feed or spaces are still due, so text has
 * to go through put, or update both by hand. The depth in indent_ is raised after an opening
 * bracket and lowered before the closing one.
 */
#include "site/JsonLogWriter.h"

#include "toolkit/BoundedLogText.h"

#include <json/writer.h>

namespace {

constexpr std::size_t kIndentSize = 3;
// The styled writer's right margin: an array of plain values whose one-line
// form would reach it takes a line per element.
constexpr std::size_t kRightMargin = 74;

bool hasComment(const Json::Value& value) {
    return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
           value.hasComment(Json::commentAfter);
}

}  // namespace

JsonLogWriter::JsonLogWriter(MV::BoundedLogText& out) : out_(out) {
    // The plain texts land in the middle of lines, where the line feed FastWriter ends its output
    // with would break the layout.
    plainWriter_.omitEndingLineFeed();
}

void JsonLogWriter::write(const Json::Value& root) {
    writeCommentBefore(root);
    writeValue(root);
    writeCommentAfter(root);
    put('\n');
}

void JsonLogWriter::put(std::string_view text) {
    // back() needs at least one character, and an empty text must leave last_ as it was.
    if (text.empty())
        return;
    out_.append(text);
    empty_ = false;
    last_ = text.back();
}

void JsonLogWriter::put(char c) {
    put(std::string_view(&c, 1));
}

void JsonLogWriter::writeIndent() {
    if (!empty_) {
        // Already indented after a name's " : ", or on a new line after a comment.
        if (last_ == ' ')
            return;
        if (last_ != '\n')
            put('\n');
    }
    if (indent_ > 0) {
        // Bypasses put, so the state is set by hand. The trailing space makes a second writeIndent
        // do nothing, which lets an array element's "{" stay on the line already indented for it.
        out_.append(indent_, ' ');
        empty_ = false;
        last_ = ' ';
    }
}

void JsonLogWriter::writeWithIndent(std::string_view text) {
    writeIndent();
    put(text);
}

// A value that is neither a non-empty array nor a non-empty object, as the
// library writes it.
std::string JsonLogWriter::plainText(const Json::Value& value) {
    if (value.isArray())
        return "[]";
    if (value.isObject())
        return "{}";
    return plainWriter_.write(value);
}

void JsonLogWriter::writeValue(const Json::Value& value) {
    if (value.isObject() && !value.empty())
        writeObject(value);
    else if (value.isArray() && !value.empty())
        writeArray(value);
    else
        put(plainText(value));
}

// {"a":1} gives "{", a new line with three spaces and "a" : 1, then "}" on its own line at the
// outer depth.
void JsonLogWriter::writeObject(const Json::Value& value) {
    const Json::Value::Members names = value.getMemberNames();
    writeWithIndent("{");
    indent_ += kIndentSize;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Json::Value& member = value[names[i]];
        writeCommentBefore(member);
        // The library quotes a name only up to its first zero byte.
        writeWithIndent(Json::valueToQuotedString(names[i].c_str()));
        put(" : ");
        writeValue(member);
        // The comma precedes the trailing comment, since after a // comment it would become part
        // of it.
        if (i + 1 < names.size())
            put(',');
        writeCommentAfter(member);
    }
    indent_ -= kIndentSize;
    writeWithIndent("}");
}

void JsonLogWriter::writeArray(const Json::Value& value) {
    const Json::ArrayIndex size = value.size();
    const std::vector<std::string> elements = oneLineElements(value);
    bool oneLine = !elements.empty();
    // The size is at least 1 here, because writeValue sends only non-empty arrays, so size - 1
    // cannot wrap.
    if (oneLine) {
        // "[ ", ", " between the elements, " ]".
        std::size_t lineLength = 4 + (size - 1) * 2;
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            lineLength += elements[i].size();
            if (hasComment(value[i]))
                oneLine = false;
        }
        // [1,2,3] measures 4 + 2 * 2 + 3 = 11 and stays on one line; a total of exactly 74 does
        // not. A comment on an element rules the short form out at any length.
        oneLine = oneLine && lineLength < kRightMargin;
    }
    if (oneLine) {
        put("[ ");
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            if (i > 0)
                put(", ");
            put(elements[i]);
        }
        put(" ]");
        return;
    }
    writeWithIndent("[");
    indent_ += kIndentSize;
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        const Json::Value& element = value[i];
        writeCommentBefore(element);
        // Texts already made for the measurement are reused. There are none when an element is a
        // non-empty container or the array is long, and then each element is written recursively.
        if (!elements.empty()) {
            writeWithIndent(elements[i]);
        } else {
            writeIndent();
            writeValue(element);
        }
        if (i + 1 < size)
            put(',');
        writeCommentAfter(element);
    }
    indent_ -= kIndentSize;
    writeWithIndent("]");
}

std::vector<std::string> JsonLogWriter::oneLineElements(const Json::Value& value) {
    const Json::ArrayIndex size = value.size();
    // Stops early on size alone: 25 elements give 75 and are refused, 24 give 72 and go on to be
    // measured. A non-empty result therefore does not yet promise one line.
    if (size * 3 >= kRightMargin)
        return {};
    for (const Json::Value& element : value) {
        if ((element.isArray() || element.isObject()) && !element.empty())
            return {};
    }
    std::vector<std::string> elements;
    elements.reserve(size);
    for (const Json::Value& element : value)
        elements.push_back(plainText(element));
    return elements;
}

void JsonLogWriter::writeCommentBefore(const Json::Value& value) {
    if (!value.hasComment(Json::commentBefore))
        return;
    put('\n');
    writeIndent();
    const std::string comment = value.getComment(Json::commentBefore);
    for (std::size_t i = 0; i < comment.size(); ++i) {
        put(comment[i]);
        // Only a following line that starts with a slash is indented anew; inner lines of a block
        // comment keep their own spacing.
        if (comment[i] == '\n' && i + 1 < comment.size() && comment[i + 1] == '/')
            writeIndent();
    }
    // The reader strips a comment's last line feed.
    put('\n');
}

void JsonLogWriter::writeCommentAfter(const Json::Value& value) {
    if (value.hasComment(Json::commentAfterOnSameLine))
        put(" " + value.getComment(Json::commentAfterOnSameLine));
    if (value.hasComment(Json::commentAfter)) {
        put('\n');
        put(value.getComment(Json::commentAfter));
        put('\n');
    }
}
