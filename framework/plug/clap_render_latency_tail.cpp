// "clap.render", "clap.latency" and "clap.tail": constant answers and the
// rendering-offline flag.

#include <algorithm>
#include <cstdio>

#include "framework/plug/clap_extensions.h"

namespace iplug {

// Answers the host's questions about latency, tail and render mode. Latency comes from the
// configuration, and a negative value is reported as 0, since the cast to unsigned would turn -1
// into 4294967295. The render mode ends up in an atomic flag that GetRenderingOffline reads.
uint32_t ClapExtensions::LatencyGet(const clap_plugin* p) noexcept {
  return static_cast<uint32_t>(std::max(0, IPlugCLAP::Self(p)->mConfig.latency));
}

uint32_t ClapExtensions::TailGet(const clap_plugin*) noexcept {
  return 0;
}

bool ClapExtensions::RenderHasHardRealtimeRequirement(const clap_plugin*) noexcept {
  return false;
}

bool ClapExtensions::RenderSet(const clap_plugin* p, clap_plugin_render_mode mode) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  // Only the two known modes touch the flag; any other value leaves it as it was, is logged and
  // returns false.
  if (mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE) {
    self->mRenderingOffline.store(mode == CLAP_RENDER_OFFLINE, std::memory_order_relaxed);
    return true;
  }
  char message[128];
  std::snprintf(message, sizeof message,
                "host called clap_plugin_render.set_mode with an unknown mode : %d",
                static_cast<int>(mode));
  self->mHostServices.LogHostMisbehaving(message);
  return false;
}

} // namespace iplug
