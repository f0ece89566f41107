/*
 * Makes the plug-in's CLAP descriptor on the heap and frees it; the feature list is static and not
 * part of what is freed.
 */
#include "plugin/descriptor.h"

#include "kest_version.h"

namespace kest {

namespace {
// Hosts read this list until the closing null, so a new feature goes before it.
const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_LIMITER,
                                 CLAP_PLUGIN_FEATURE_DISTORTION,   CLAP_PLUGIN_FEATURE_STEREO,
                                 CLAP_PLUGIN_FEATURE_MONO,         nullptr};
}

const clap_plugin_descriptor* CreateDescriptor() {
  auto* d = new clap_plugin_descriptor{};
  d->clap_version = CLAP_VERSION_INIT;
  d->id = kPluginId;
  d->name = "Kest";
  d->vendor = "Quillfen";
  d->url = "";
  d->manual_url = "";
  d->support_url = "";
  d->version = KEST_VERSION_STRING;
  d->description = "Kest clipper and stereo-linked sample-peak limiter";
  d->features = kFeatures;
  return d;
}

// Null is accepted and does nothing.
void ReleaseDescriptor(const clap_plugin_descriptor* descriptor) {
  delete descriptor;
}

} // namespace kest
