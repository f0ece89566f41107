#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/graphics/image.h"
#include "framework/graphics/pixmap.h"

namespace iplug::igraphics {

// PNG in and out. Decoding takes any PNG that stb_image reads (grey, RGB,
// RGBA, palette, 8 or 16 bits) and gives null for anything else. Encoding
// writes 8-bit RGBA with straight alpha. All of these allocate.
ImageHandle DecodePng(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodePng(const Pixmap& pixmap);
bool WritePngFile(const Pixmap& pixmap, const std::string& path);

// Straight RGBA bytes of a pixmap, four per pixel, rows top to bottom.
std::vector<std::uint8_t> StraightRgba(const Pixmap& pixmap);

} // namespace iplug::igraphics
