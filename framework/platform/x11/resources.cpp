/*
 * Finds embedded bytes by name, ignoring case, in a linear scan; the first match wins and is
 * returned as a view, not a copy.
 */
#include "framework/platform/resources.h"

#include <cctype>

namespace iplug::platform {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

std::span<const std::uint8_t> FindEmbeddedResource(std::string_view fileName) {
  for (const EmbeddedResource& r : EmbeddedResources())
    if (SameName(r.name, fileName))
      return {r.data, r.size};
  // An unknown name gives an empty span, as would a resource of size zero.
  return {};
}

} // namespace iplug::platform
