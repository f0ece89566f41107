#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace iplug::platform {

// Resources built into the module (images, fonts), found by file name, for
// example "kest-v2-knob.png"; names compare without regard to case.
// Windows: resources of the module (ModuleHandle(), or the program when no
// module handle was recorded) named by the upper-case file name, under the
// type PNG for .png files, TTF for .ttf files and RCDATA otherwise.
// Linux: the byte arrays linked into the module (EmbeddedResources()).
// The bytes stay valid while the module is loaded; an unknown name gives an
// empty span. Does not allocate; any thread.
std::span<const std::uint8_t> FindEmbeddedResource(std::string_view fileName);

// One linked-in file.
struct EmbeddedResource {
  const char* name;
  const std::uint8_t* data;
  std::size_t size;
};

// Linux: the table of linked-in files, defined by the module's resources
// library (generated at build time).
std::span<const EmbeddedResource> EmbeddedResources();

} // namespace iplug::platform
