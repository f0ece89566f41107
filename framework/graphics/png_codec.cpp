/*
 * Converts between PNG bytes and the premultiplied pixels used for drawing, through stb. Decoding
 * leaves premultiplying to Image, while encoding first undoes it in StraightRgba, because PNG
 * stores straight alpha. WritePngFile saves what EncodePng returns and takes an empty result as
 * failure.
 */
#include "framework/graphics/png_codec.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "stb_image.h"
#include "stb_image_write.h"

namespace iplug::igraphics {

ImageHandle DecodePng(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a larger buffer is refused before the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return nullptr;
  int w = 0, h = 0, channels = 0;
  stbi_uc* rgba =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!rgba)
    return nullptr;
  ImageHandle image = Image::FromStraightRgba(w, h, rgba);
  // The image holds its own converted words, so stb's buffer can go at once.
  stbi_image_free(rgba);
  return image;
}

std::vector<std::uint8_t> StraightRgba(const Pixmap& pixmap) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pixmap.Width()) * pixmap.Height() * 4);
  const std::uint8_t* in = pixmap.Data();
  for (std::size_t i = 0; i < out.size(); i += 4) {
    const unsigned a = in[i + 3];
    // Dividing by alpha rounds to nearest, and the cap covers colours above their alpha. With
    // alpha 128, a stored 100 gives 25564 / 128 = 199.
    for (int c = 0; c < 3; ++c)
      out[i + c] =
          a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (in[i + c] * 255u + a / 2) / a));
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

std::vector<std::uint8_t> EncodePng(const Pixmap& pixmap) {
  std::vector<std::uint8_t> png;
  if (pixmap.Width() <= 0 || pixmap.Height() <= 0)
    return png;
  const std::vector<std::uint8_t> rgba = StraightRgba(pixmap);
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
      },
      &png, pixmap.Width(), pixmap.Height(), 4, rgba.data(), pixmap.Width() * 4);
  return png;
}

bool WritePngFile(const Pixmap& pixmap, const std::string& path) {
  const std::vector<std::uint8_t> png = EncodePng(pixmap);
  if (png.empty())
    return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Closing comes first so that the file is closed even after a short write; it also flushes
  // buffered bytes, so its failure counts too.
  return std::fclose(f) == 0 && ok;
}

} // namespace iplug::igraphics
