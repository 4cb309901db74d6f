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

// The value of the declaration's encoding, or empty.
std::string declaredEncoding(const unsigned char* data, size_t size) {
    const std::string head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1024));
    const size_t end = head.find("?>");
    const size_t name = head.find("encoding");
    if (end == std::string::npos || name == std::string::npos || name > end)
        return std::string();
    size_t at = name + 8;
    while (at < end && isSpace(head[at]))
        ++at;
    if (at >= end || head[at] != '=')
        return std::string();
    ++at;
    while (at < end && isSpace(head[at]))
        ++at;
    if (at >= end || (head[at] != '"' && head[at] != '\''))
        return std::string();
    const size_t close = head.find(head[at], at + 1);
    return close == std::string::npos || close > end ? std::string() : head.substr(at + 1, close - at - 1);
}

// From the byte-order mark, the first characters' zero bytes or the
// declaration, as the parser we follow guesses.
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
    if (d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        return Encoding::Utf8;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == '<')
        return Encoding::Utf32BE;
    if (d[0] == '<' && d[1] == 0 && d[2] == 0 && d[3] == 0)
        return Encoding::Utf32LE;
    if (d[0] == 0 && d[1] == '<')
        return Encoding::Utf16BE;
    if (d[0] == '<' && d[1] == 0)
        return Encoding::Utf16LE;
    if (std::memcmp(d, "<?xm", 4) == 0) {
        const std::string declared = declaredEncoding(d, size);
        if (equalsIgnoringCase(declared, "iso-8859-1") ||
            equalsIgnoringCase(declared, "latin1"))
            return Encoding::Latin1;
    }
    return Encoding::Utf8;
}

}  // namespace

// Turns the file's bytes into UTF-8 a piece at a time, keeping a unit cut by
// the end of a piece for the next one. Broken surrogates are left out.
class XmlTextSource::Decoder {
public:
    void setEncoding(Encoding encoding) { encoding_ = encoding; }

    void decode(const char* bytes, size_t size, std::string& out) {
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
    Encoding encoding_ = Encoding::Utf8;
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
