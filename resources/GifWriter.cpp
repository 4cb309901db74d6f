/*
 * Collects palette-indexed frames and encodes them as one GIF in memory before writing it to disk.
 * The constructor fixes the palette's bit count, which later sets both the size fields of the
 * header and the LZW code size, so the two must stay in step. Saving compresses each frame on its
 * own, starting from an empty code table, and cuts the result into length-prefixed blocks.
 */
#include "resources/GifWriter.h"

#include <fstream>
#include <unordered_map>

namespace {

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 0x2C, 0x01. Bits above the lowest
// 16 are dropped.
void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Packs variable-width codes least significant bit first.
class BitPacker {
public:
    // Fewer than 8 bits wait between calls, so a code of at most 12 bits brings the buffer to 19,
    // well inside its 32.
    void put(uint32_t code, int width) {
        buffer_ |= code << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    void flush() {
        if (bits_ > 0)
            bytes.push_back(static_cast<uint8_t>(buffer_ & 0xFF));
        buffer_ = 0;
        bits_ = 0;
    }
    std::vector<uint8_t> bytes;

private:
    uint32_t buffer_ = 0;
    int bits_ = 0;
};

}  // namespace

GifWriter::GifWriter(int width, int height, std::vector<Colour> palette, int transparentIndex)
    : width_(width), height_(height), palette_(std::move(palette)), transparentIndex_(transparentIndex) {
    // Five colours give 3 bits and are padded with black to 8 entries, because a GIF colour table
    // holds a power of two.
    while ((1 << paletteBits_) < static_cast<int>(palette_.size()))
        ++paletteBits_;
    palette_.resize(static_cast<size_t>(1) << paletteBits_, Colour{0, 0, 0});
}

void GifWriter::addFrame(const std::vector<uint8_t>& indices, int delay) {
    frames_.emplace_back(indices, delay);
}

std::vector<uint8_t> GifWriter::compress(const std::vector<uint8_t>& indices, int minimumCodeSize) {
    // With a minimum size of 2, code 4 clears, 5 ends and new strings start at 6. The single pixel
    // 1 becomes the codes 4, 1, 5 at 3 bits each, packed as 0x4C, 0x01.
    const uint32_t clearCode = 1u << minimumCodeSize;
    const uint32_t endCode = clearCode + 1;
    BitPacker packer;
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t lastCode = endCode;
    int width = minimumCodeSize + 1;
    packer.put(clearCode, width);
    if (indices.empty()) {
        packer.put(endCode, width);
        packer.flush();
        return packer.bytes;
    }
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        // The code of the string matched so far plus the next pixel; the pixel fills the low 8
        // bits, so no two pairs share a key.
        uint32_t key = (prefix << 8) | indices[i];
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        packer.put(prefix, width);
        table.emplace(key, ++lastCode);
        // The decoder derives the widths by counting codes itself. With 3 bits, adding code 8
        // makes the following code 4 bits wide.
        if (lastCode >= (1u << width))
            ++width;
        // A full table starts over.
        if (lastCode == 4095) {
            // Goes out at the old width, which the decoder still expects; only then is the width
            // reset.
            packer.put(clearCode, width);
            table.clear();
            lastCode = endCode;
            width = minimumCodeSize + 1;
        }
        prefix = indices[i];
    }
    packer.put(prefix, width);
    packer.put(endCode, width);
    packer.flush();
    return packer.bytes;
}

bool GifWriter::save(const std::string& path) const {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width_);
    put16(out, height_);
    // The size fields hold the bit count less one: 3 bits give 0xA2, a global table of 8 colours.
    out.push_back(static_cast<uint8_t>(0x80 | ((paletteBits_ - 1) << 4) | (paletteBits_ - 1)));
    out.push_back(0);  // background colour index
    out.push_back(0);  // pixel aspect ratio
    for (const Colour& colour : palette_) {
        out.push_back(colour.red);
        out.push_back(colour.green);
        out.push_back(colour.blue);
    }
    if (frames_.size() > 1) {
        const char* loop = "NETSCAPE2.0";
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), loop, loop + 11);
        out.insert(out.end(), {3, 1, 0, 0, 0});
    }
    const int minimumCodeSize = paletteBits_ < 2 ? 2 : paletteBits_;
    for (const auto& [indices, delay] : frames_) {
        // Disposal: keep the frame, or with transparency restore the
        // background so that frames do not pile up.
        const bool transparent = transparentIndex_ >= 0;
        out.insert(out.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 0x09 : 0x04)});
        put16(out, delay);
        out.insert(out.end(), {static_cast<uint8_t>(transparent ? transparentIndex_ : 0), 0});
        out.push_back(0x2C);
        put16(out, 0);
        put16(out, 0);
        put16(out, width_);
        put16(out, height_);
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(minimumCodeSize));
        std::vector<uint8_t> data = compress(indices, minimumCodeSize);
        // A block's length must fit one byte: 600 bytes go out as 255, 255 and 90, and a zero
        // length ends the image.
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t length = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<uint8_t>(length));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}
