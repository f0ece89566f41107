/*
 * Encodes an RGB image to PNG in memory, then writes it through a replacing file.
 */
#include "png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "failure.h"
#include "replacing_file.h"

namespace kest_host {

void WritePngFile(const std::string& path, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> bytes;
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    out->insert(out->end(), begin, begin + size);
  };
  // The last argument is the row stride: rows are packed without padding, so 100 pixels take 300
  // bytes.
  if (!stbi_write_png_to_func(append, &bytes, static_cast<int>(width), static_cast<int>(height), 3,
                              rgb.data(), static_cast<int>(width * 3)))
    throw RuntimeFailure("cannot encode the PNG image for " + path);
  // The file is opened only after encoding succeeded, so a failed encode leaves path alone.
  ReplacingFile file(path);
  WriteAll(file, bytes.data(), bytes.size());
  file.Commit();
}

} // namespace kest_host
