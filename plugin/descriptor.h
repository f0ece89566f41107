#pragma once

#include <clap/clap.h>

namespace kest {

inline constexpr const char* kPluginId = "org.Quillfen.Kest";

// The module's one descriptor: built by the entry's init, released by its
// deinit. Instances keep the pointer for their whole life.
const clap_plugin_descriptor* CreateDescriptor();
void ReleaseDescriptor(const clap_plugin_descriptor* descriptor);

} // namespace kest
