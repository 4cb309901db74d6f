/*
 * Reads an XML file from front to back and tells a handler of element starts, element ends and
 * text as they come, without building a tree. The parser looks at the next byte to choose between
 * markup and text, and each routine consumes its piece entirely or records an error that ends the
 * run. Comments, instructions, the document type and attributes are stepped over and not reported.
 * Events go out before the rest of the file has been checked, so a caller has to look at the
 * result before relying on what the handler gathered.
 */
#include "music/library/XmlEventReader.h"

#include "music/library/XmlTextSource.h"
#include "toolkit/TextConversion.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names as the parser we follow takes them: any byte of a multi-byte
// character counts as a letter.
bool isNameStart(int c) {
    // The end of the input, a negative value, is no letter, so the loops over names stop there.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(int c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Serves one document: the stack of open elements, the error and the text buffers belong to a
// single run. The buffers are reused, so what the handler was given is overwritten by a later
// piece.
class Parser {
public:
    Parser(XmlTextSource& source, XmlEventHandler& handler) : source_(source), handler_(handler) {}

    XmlEventReader::Result run() {
        for (;;) {
            const int c = source_.peek();
            if (c < 0)
                break;
            // A false answer means that the error is already recorded.
            if (!(c == '<' ? markup() : characterData()))
                return result_;
        }
        // A read error looks like the end of the input to peek(), so it is asked about first;
        // otherwise a failing disk could be reported as an unclosed element.
        if (source_.failed())
            return fail("cannot read the file");
        if (!open_.empty())
            return fail("an element is not closed");
        if (!sawElement_)
            return fail("no document element");
        result_.ok = true;
        return result_;
    }

private:
    XmlEventReader::Result fail(const char* what) {
        // The first error stays, since the innermost routine knows most: after "bad attribute",
        // the "bad start tag" of the caller changes nothing. The offset is where the parser stood
        // at that moment.
        if (result_.error.empty()) {
            result_.error = what;
            result_.offset = source_.offset();
        }
        return result_;
    }
    bool failed(const char* what) {
        fail(what);
        return false;
    }

    void skipSpace() {
        while (isSpace(source_.peek()))
            source_.skip(1);
    }

    // Skips to just after the terminator; false when the document ends first.
    bool skipPast(const char* terminator) {
        const size_t length = std::strlen(terminator);
        for (;;) {
            const int c = source_.peek();
            if (c < 0)
                return false;
            size_t matched = 0;
            while (matched < length && source_.peek(matched) == static_cast<unsigned char>(terminator[matched]))
                ++matched;
            if (matched == length) {
                source_.skip(length);
                return true;
            }
            // Moves on by one byte even after a partial match, as the terminator may overlap it:
            // in "--->" the match for "-->" fails at the first dash and succeeds at the second.
            source_.skip(1);
        }
    }

    // Only looks ahead; the caller skips the word itself.
    bool follows(const char* word) {
        for (size_t i = 0; word[i]; ++i) {
            if (source_.peek(i) != static_cast<unsigned char>(word[i]))
                return false;
        }
        return true;
    }

    void readName(std::string& name) {
        name.clear();
        while (isNameChar(source_.peek())) {
            name += static_cast<char>(source_.peek());
            source_.skip(1);
        }
    }

    bool markup() {
        source_.skip(1);
        const int c = source_.peek();
        if (isNameStart(c))
            return startTag();
        if (c == '/')
            return endTag();
        if (c == '?')
            return instruction();
        if (c == '!')
            return declaration();
        return failed("unknown markup");
    }

    // The start is reported once the whole tag has been read, so a malformed tag gives no event.
    // An empty element gets its end at once and does not enter the stack, as no end tag will come
    // for it.
    bool startTag() {
        readName(name_);
        bool empty = false;
        const int c = source_.peek();
        if (c == '>') {
            source_.skip(1);
        } else if (c == '/') {
            source_.skip(1);
            if (source_.peek() != '>')
                return failed("bad start tag");
            source_.skip(1);
            // Attribute names are skipped without being stored, so name_ still holds the element's
            // name when attributes() returns.
            empty = true;
        } else if (!isSpace(c) || !attributes(empty)) {
            return failed("bad start tag");
        }
        sawElement_ = true;
        handler_.startElement(name_);
        if (empty)
            handler_.endElement();
        else
            open_.push_back(name_);
        return true;
    }

    // Checks the form of the attributes and drops them. True means that the closing '>' or "/>" is
    // consumed; empty is set for the latter.
    bool attributes(bool& empty) {
        for (;;) {
            skipSpace();
            const int c = source_.peek();
            if (c == '>') {
                source_.skip(1);
                return true;
            }
            if (c == '/') {
                source_.skip(1);
                if (source_.peek() != '>')
                    return false;
                source_.skip(1);
                empty = true;
                return true;
            }
            if (!isNameStart(c))
                return false;
            while (isNameChar(source_.peek()))
                source_.skip(1);
            skipSpace();
            if (source_.peek() != '=')
                return failed("bad attribute");
            source_.skip(1);
            skipSpace();
            const int quote = source_.peek();
            if (quote != '"' && quote != '\'')
                return failed("bad attribute");
            source_.skip(1);
            const char terminator[] = {static_cast<char>(quote), '\0'};
            // The value runs to the same kind of quote that opened it, so a '>' inside does not
            // end the tag. The next attribute needs a space before it: a="1" b="2" passes,
            // a="1"b="2" does not.
            if (!skipPast(terminator) || isNameStart(source_.peek()))
                return failed("bad attribute");
        }
    }

    bool endTag() {
        source_.skip(1);
        readName(name_);
        // Elements must close in reverse order: in <a><b></a> the top of the stack is b, so the
        // tag for a is refused. The name must follow the slash directly, as "</ a>" reads an empty
        // name.
        if (open_.empty() || name_ != open_.back())
            return failed("end tag does not match its start tag");
        skipSpace();
        if (source_.peek() != '>')
            return failed("bad end tag");
        source_.skip(1);
        open_.pop_back();
        handler_.endElement();
        return true;
    }

    // Covers the XML declaration at the head of a file as well; its content is skipped like that
    // of other instructions.
    bool instruction() {
        source_.skip(1);
        if (!isNameStart(source_.peek()))
            return failed("bad processing instruction");
        while (isNameChar(source_.peek()))
            source_.skip(1);
        return skipPast("?>") || failed("bad processing instruction");
    }

    bool declaration() {
        source_.skip(1);
        if (follows("--")) {
            // The opening dashes are consumed before the search, so they cannot serve as the
            // closing ones: "<!-->" does not end a comment.
            source_.skip(2);
            return skipPast("-->") || failed("bad comment");
        }
        if (source_.peek() == '-')
            return failed("bad comment");
        if (source_.peek() == '[') {
            if (!follows("[CDATA["))
                return failed("bad CDATA section");
            source_.skip(7);
            return cdata();
        }
        if (follows("DOCTYPE")) {
            if (!open_.empty())
                return failed("document type inside an element");
            // The word DOCTYPE is not skipped here; documentType() passes over it as ordinary
            // characters.
            return documentType() || failed("bad document type");
        }
        return failed("unknown markup");
    }

    bool cdata() {
        raw_.clear();
        for (;;) {
            const int c = source_.peek();
            if (c < 0)
                return failed("bad CDATA section");
            if (c == ']' && follows("]]>")) {
                source_.skip(3);
                break;
            }
            raw_ += static_cast<char>(c);
            source_.skip(1);
        }
        // Line ends become '\n' as in other text, "a\r\nb\rc" giving "a\nb\nc", but entities stay
        // as written: "&amp;" remains five characters. Blank sections are reported too.
        value_.clear();
        for (size_t i = 0; i < raw_.size(); ++i) {
            if (raw_[i] == '\r') {
                value_ += '\n';
                if (i + 1 < raw_.size() && raw_[i + 1] == '\n')
                    ++i;
            } else {
                value_ += raw_[i];
            }
        }
        handler_.text(value_);
        return true;
    }

    // Its internal subset may hold quoted texts, comments, instructions and
    // conditional sections, all of which may hold '>'.
    bool documentType() {
        // Counts the declarations open inside the document type. In "DOCTYPE a [<!ELEMENT b
        // ANY>]>" the "<!" raises it to 1, the first '>' brings it back to 0 and the second '>'
        // ends the whole.
        size_t depth = 0;
        for (;;) {
            const int c = source_.peek();
            if (c < 0)
                return false;
            if (c == '<' && source_.peek(1) == '!' && source_.peek(2) != '-') {
                if (source_.peek(2) == '[') {
                    if (!ignoredSection())
                        return false;
                } else {
                    source_.skip(2);
                    ++depth;
                }
            } else if (c == '<' || c == '"' || c == '\'') {
                if (!subsetPart())
                    return false;
            } else if (c == '>') {
                source_.skip(1);
                if (depth == 0)
                    return true;
                --depth;
            } else {
                source_.skip(1);
            }
        }
    }

    // Skips one quoted text, instruction or comment as a unit, so that a '>' in it is not counted
    // as an end. Another use of '<' makes the document type bad.
    bool subsetPart() {
        const int c = source_.peek();
        if (c == '"' || c == '\'') {
            source_.skip(1);
            const char terminator[] = {static_cast<char>(c), '\0'};
            return skipPast(terminator);
        }
        if (follows("<?")) {
            source_.skip(2);
            return skipPast("?>");
        }
        if (follows("<!--")) {
            source_.skip(4);
            return skipPast("-->");
        }
        return false;
    }

    // Skips a conditional section whatever its keyword, counting nested ones. In "<![IGNORE[ a
    // <![INCLUDE[ b ]]> c ]]>" the first "]]>" closes the inner section and the second the outer.
    bool ignoredSection() {
        source_.skip(3);
        size_t depth = 0;
        for (;;) {
            if (source_.peek() < 0)
                return false;
            if (follows("<![")) {
                source_.skip(3);
                ++depth;
            } else if (follows("]]>")) {
                source_.skip(3);
                if (depth == 0)
                    return true;
                --depth;
            } else {
                source_.skip(1);
            }
        }
    }

    // Gathers the text up to the next '<' or the end of the input, over as many buffered stretches
    // as it takes, so the handler gets it in one call and an entity is not cut in two.
    bool characterData() {
        raw_.clear();
        for (;;) {
            const size_t available = source_.available();
            if (available == 0)
                break;
            const char* data = source_.data();
            const void* tag = std::memchr(data, '<', available);
            const size_t length = tag ? static_cast<size_t>(static_cast<const char*>(tag) - data) : available;
            raw_.append(data, length);
            source_.skip(length);
            if (tag)
                break;
        }
        // Judged before entities are resolved: indentation between tags is dropped, while "&#32;"
        // counts as text and arrives as a space.
        bool blank = true;
        for (const char c : raw_)
            blank = blank && isSpace(static_cast<unsigned char>(c));
        // Outside the elements character data is no node at all.
        if (blank || open_.empty())
            return true;
        resolve(raw_, value_);
        handler_.text(value_);
        return true;
    }

    // Line ends and entities, in one pass; an entity that is not one stays
    // as it was written.
    static void resolve(const std::string& raw, std::string& value) {
        // What has been appended is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
        value.clear();
        const size_t length = raw.size();
        size_t i = 0;
        while (i < length) {
            const char c = raw[i];
            if (c == '\r') {
                value += '\n';
                i += i + 1 < length && raw[i + 1] == '\n' ? 2 : 1;
            } else if (c == '&') {
                i = entity(raw, i, value);
            } else {
                value += c;
                ++i;
            }
        }
    }

    // Appends what the entity at raw[at] stands for and answers the index
    // after it; '&' alone when there is none.
    static size_t entity(const std::string& raw, size_t at, std::string& value) {
        // The semicolon is part of each name, so "&amp" without one does not match. With '&' as
        // the last character, start equals the length, which compare() still accepts.
        static const struct {
            const char* name;
            char character;
        } kNamed[] = {{"amp;", '&'}, {"apos;", '\''}, {"gt;", '>'}, {"lt;", '<'}, {"quot;", '"'}};
        const size_t start = at + 1;
        for (const auto& named : kNamed) {
            if (raw.compare(start, std::strlen(named.name), named.name) == 0) {
                value += named.character;
                return start + std::strlen(named.name);
            }
        }
        if (start < raw.size() && raw[start] == '#') {
            // Only a small x marks a hexadecimal reference; "&#X41;" has no decimal digit after
            // the '#' and stays as written.
            const bool hex = start + 1 < raw.size() && raw[start + 1] == 'x';
            size_t i = start + (hex ? 2 : 1);
            uint32_t code = 0;
            size_t digits = 0;
            for (; i < raw.size(); ++i, ++digits) {
                // Setting the bit of the space turns A to F into small letters. For "&#x4A;" the
                // code is 4, then 4 * 16 + 10 = 74, the letter J.
                const char d = raw[i];
                if (d >= '0' && d <= '9')
                    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d - '0');
                else if (hex && (d | ' ') >= 'a' && (d | ' ') <= 'f')
                    code = code * 16 + static_cast<uint32_t>((d | ' ') - 'a' + 10);
                else
                    break;
            }
            if (digits > 0 && i < raw.size() && raw[i] == ';') {
                // Four bytes for anything beyond the first plane, even beyond Unicode,
                // as the parser we follow writes a reference.
                MovaroWinToolkit::AppendUtf8(value, code);
                return i + 1;
            }
        }
        // Only the '&' is consumed, and resolve() copies what follows as plain text, so "&foo;"
        // comes out unchanged.
        value += '&';
        return start;
    }

    XmlTextSource& source_;
    XmlEventHandler& handler_;
    XmlEventReader::Result result_;
    std::vector<std::string> open_;
    // Tells a document whose elements are all closed from one that had none, since the stack is
    // empty in both cases.
    bool sawElement_ = false;
    std::string name_;
    std::string raw_;
    std::string value_;
};

}  // namespace

XmlEventReader::Result XmlEventReader::read(const std::string& path, XmlEventHandler& handler) {
    // Opened as binary, so that line ends reach the parser untouched. The file is declared before
    // the source that reads from it and so closes after the source is gone.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Result result;
        result.error = "cannot open the file";
        return result;
    }
    XmlTextSource source(file.get());
    return Parser(source, handler).run();
}
