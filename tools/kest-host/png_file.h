#pragma once

// An 8-bit RGB image written as a PNG file, put in place only when complete.

#include <cstdint>
#include <string>
#include <vector>

namespace kest_host {

// rgb: three bytes a pixel, rows top to bottom. Throws RuntimeFailure.
void WritePngFile(const std::string& path, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& rgb);

} // namespace kest_host
