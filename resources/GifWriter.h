#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a GIF89a file of one or more frames that share one palette of at
// most 256 colours; frames of more than one loop forever.
class GifWriter {
public:
    struct Colour {
        uint8_t red, green, blue;
    };

    // Pixels of the transparent index, when one is given, let what lies
    // under the image show; each frame then replaces the one before.
    GifWriter(int width, int height, std::vector<Colour> palette, int transparentIndex = -1);

    // Palette indices, row by row; delay in hundredths of a second.
    void addFrame(const std::vector<uint8_t>& indices, int delay);
    bool save(const std::string& path) const;

private:
    static std::vector<uint8_t> compress(const std::vector<uint8_t>& indices, int minimumCodeSize);

    int width_;
    int height_;
    std::vector<Colour> palette_;
    int paletteBits_ = 1;
    int transparentIndex_;
    std::vector<std::pair<std::vector<uint8_t>, int>> frames_;
};
