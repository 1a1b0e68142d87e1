// Test support: a rendered page read back as grey values, for comparing pictures drawn by
// different renderers.
#pragma once

#include <string>
#include <vector>

namespace zandel::testsupport {

struct GrayImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // row by row from the top, 0 black .. 255 white

    unsigned char at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool empty() const { return pixels.empty(); }
};

// Reads a PNG file as grey values; empty when the file cannot be read as PNG.
GrayImage readpng(const std::string& path);

}  // namespace zandel::testsupport
