#include "music/library/XmlTextSource.h"

#include "toolkit/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kPieceBytes = 1 << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool equalsIgnoringCase(const std::string& text, const char* word) {
    if (std::strlen(word) != text.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };

// The encoding a declaration names, found as the parser we follow finds it:
// the file opens with "<?xml" and a blank; the first "en" before any "?"
// must begin `encoding`, blanks, "=", blanks, a quote, a name of letters,
// digits, "_", ":", "-", "." or bytes above 127, and the same quote. Only
// "latin1" and "iso-8859-1" (in any case) name Latin-1. Anything else, the
// file's end included, leaves UTF-8.
//
// The parser looks at the whole file; the scan is fed the file's bytes as
// they are read, so that a declaration of any length is followed in the
// memory of one piece. The bytes before the verdict are all inside the
// declaration, which holds no "?" up to there and is passed over, so they
// are taken as UTF-8 whatever the verdict; only the offset of an error
// further on can tell, by one byte for each byte above 127 among them.
class DeclarationScan {
public:
    enum class Verdict { Open, Utf8, Latin1 };

    Verdict feed(unsigned char c) {
        switch (state_) {
        case State::Opening:
            if (position_ < 5 ? c != static_cast<unsigned char>("<?xml"[position_]) : !isSpace(static_cast<char>(c)))
                return Verdict::Utf8;
            if (++position_ == 6)
                state_ = State::Looking;
            return Verdict::Open;
        case State::Looking:
            if (afterE_ && c == 'n') {
                state_ = State::Word;
                position_ = 2;
            } else if (c == '?') {
                return Verdict::Utf8;
            }
            afterE_ = c == 'e';
            return Verdict::Open;
        case State::Word:
            if (c != static_cast<unsigned char>(kWord[position_]))
                return Verdict::Utf8;
            if (++position_ == sizeof(kWord) - 1)
                state_ = State::BeforeEquals;
            return Verdict::Open;
        case State::BeforeEquals:
            if (c == '=')
                state_ = State::AfterEquals;
            else if (!isSpace(static_cast<char>(c)))
                return Verdict::Utf8;
            return Verdict::Open;
        case State::AfterEquals:
            if (c == '"' || c == '\'') {
                quote_ = static_cast<char>(c);
                state_ = State::Name;
            } else if (!isSpace(static_cast<char>(c))) {
                return Verdict::Utf8;
            }
            return Verdict::Open;
        case State::Name:
            if (c == static_cast<unsigned char>(quote_))
                return equalsIgnoringCase(name_, "latin1") || equalsIgnoringCase(name_, "iso-8859-1")
                           ? Verdict::Latin1
                           : Verdict::Utf8;
            if (!isNameByte(c))
                return Verdict::Utf8;
            // Longer names than the two wanted are told apart by length.
            if (name_.size() <= kLongestName)
                name_ += static_cast<char>(c);
            return Verdict::Open;
        }
        return Verdict::Utf8;
    }

private:
    enum class State { Opening, Looking, Word, BeforeEquals, AfterEquals, Name };
    static constexpr const char kWord[] = "encoding";
    static constexpr size_t kLongestName = 10;

    static bool isNameByte(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '-' || c == '.' || c >= 0x80;
    }

    State state_ = State::Opening;
    size_t position_ = 0;
    bool afterE_ = false;
    char quote_ = '"';
    std::string name_;
};

// From the byte-order mark or the first characters' zero bytes, as the
// parser we follow guesses; UTF-8 otherwise, until a declaration says more.
Encoding guessEncoding(const unsigned char* d, size_t size) {
    if (size < 4)
        return Encoding::Utf8;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF)
        return Encoding::Utf32BE;
    if (d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0)
        return Encoding::Utf32LE;
    if (d[0] == 0xFE && d[1] == 0xFF)
        return Encoding::Utf16BE;
    if (d[0] == 0xFF && d[1] == 0xFE)
        return Encoding::Utf16LE;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == '<')
        return Encoding::Utf32BE;
    if (d[0] == '<' && d[1] == 0 && d[2] == 0 && d[3] == 0)
        return Encoding::Utf32LE;
    if (d[0] == 0 && d[1] == '<')
        return Encoding::Utf16BE;
    if (d[0] == '<' && d[1] == 0)
        return Encoding::Utf16LE;
    return Encoding::Utf8;
}

}  // namespace

// Turns the file's bytes into UTF-8 a piece at a time, keeping a unit cut by
// the end of a piece for the next one, and switching to Latin-1 where a
// declaration says so. Broken surrogates are left out.
class XmlTextSource::Decoder {
public:
    void setEncoding(Encoding encoding) {
        encoding_ = encoding;
        declarationOpen_ = encoding == Encoding::Utf8;
    }

    void decode(const char* bytes, size_t size, std::string& out) {
        if (declarationOpen_) {
            const size_t scanned = scanDeclaration(bytes, size);
            out.append(bytes, scanned);
            bytes += scanned;
            size -= scanned;
        }
        if (encoding_ == Encoding::Utf8) {
            out.append(bytes, size);
            return;
        }
        if (encoding_ == Encoding::Latin1) {
            for (size_t i = 0; i < size; ++i)
                MovaroWinToolkit::AppendUtf8(out, static_cast<unsigned char>(bytes[i]));
            return;
        }
        held_.append(bytes, size);
        const auto* data = reinterpret_cast<const unsigned char*>(held_.data());
        const size_t length = held_.size();
        size_t at = 0;
        if (encoding_ == Encoding::Utf32LE || encoding_ == Encoding::Utf32BE) {
            const bool little = encoding_ == Encoding::Utf32LE;
            for (; at + 4 <= length; at += 4) {
                const unsigned char* u = data + at;
                const uint32_t code = little
                                          ? uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0]
                                          : uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
                MovaroWinToolkit::AppendUtf8(out, code);
            }
        } else {
            const bool little = encoding_ == Encoding::Utf16LE;
            const auto unit = [&](size_t i) -> uint32_t {
                return little ? (uint32_t(data[i + 1]) << 8 | data[i]) : (uint32_t(data[i]) << 8 | data[i + 1]);
            };
            while (at + 2 <= length) {
                const uint32_t lead = unit(at);
                if (lead < 0xD800 || lead >= 0xE000) {
                    MovaroWinToolkit::AppendUtf8(out, lead);
                    at += 2;
                } else if (lead < 0xDC00) {
                    if (at + 4 > length)
                        break;
                    const uint32_t trail = unit(at + 2);
                    if (trail >= 0xDC00 && trail < 0xE000) {
                        MovaroWinToolkit::AppendUtf8(out, 0x10000 + ((lead & 0x3FF) << 10) + (trail & 0x3FF));
                        at += 4;
                    } else {
                        at += 2;
                    }
                } else {
                    at += 2;
                }
            }
        }
        held_.erase(0, at);
    }

private:
    // How many of the bytes the declaration's scan took, up to its verdict.
    size_t scanDeclaration(const char* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const DeclarationScan::Verdict verdict = declaration_.feed(static_cast<unsigned char>(bytes[i]));
            if (verdict != DeclarationScan::Verdict::Open) {
                declarationOpen_ = false;
                if (verdict == DeclarationScan::Verdict::Latin1)
                    encoding_ = Encoding::Latin1;
                return i + 1;
            }
        }
        return size;
    }

    Encoding encoding_ = Encoding::Utf8;
    DeclarationScan declaration_;
    bool declarationOpen_ = false;
    std::string held_;
};

XmlTextSource::XmlTextSource(std::FILE* file)
    : file_(file), piece_(kPieceBytes), decoder_(std::make_unique<Decoder>()) {}

XmlTextSource::~XmlTextSource() = default;

bool XmlTextSource::more(size_t ahead) {
    while (position_ + ahead >= text_.size() && !ended_) {
        text_.erase(0, position_);
        taken_ += static_cast<long long>(position_);
        position_ = 0;
        const size_t read = std::fread(piece_.data(), 1, piece_.size(), file_);
        if (read == 0) {
            failed_ = std::ferror(file_) != 0;
            ended_ = true;
            break;
        }
        const size_t before = text_.size();
        if (first_) {
            decoder_->setEncoding(guessEncoding(reinterpret_cast<const unsigned char*>(piece_.data()), read));
            decoder_->decode(piece_.data(), read, text_);
            if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
                text_.erase(0, 3);
            first_ = false;
        } else {
            decoder_->decode(piece_.data(), read, text_);
        }
        const size_t nul = text_.find('\0', std::min(before, text_.size()));
        if (nul != std::string::npos) {
            text_.resize(nul);
            ended_ = true;
        }
    }
    return position_ + ahead < text_.size();
}
