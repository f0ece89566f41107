// "clap.audio-ports" and "clap.audio-ports-config": one main port each way,
// and the configurations of the channel counts, chosen at init.

#include <cstdio>
#include <cstring>

#include "framework/plug/clap_extensions.h"

namespace iplug {

namespace {

// Reports ports from one list of channel counts, mIOConfigs, and one index into it,
// mCurrentConfig. ChooseAudioConfiguration sets the index, ConfigSelect may move it, and
// AudioPortsGet describes the entry it points at. ConfigGet describes any entry, under an id equal
// to its index, which ConfigSelect takes back. A channel count other than 1 or 2 has no port type
// name and gets null.
const char* PortType(int channels) {
  return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

} // namespace

uint32_t ClapExtensions::AudioPortsCount(const clap_plugin*, bool) noexcept {
  return 1;
}

bool ClapExtensions::AudioPortsGet(const clap_plugin* p, uint32_t index, bool isInput,
                                   clap_audio_port_info* info) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!info || index != 0 || self->mIOConfigs.empty())
    return false;
  const auto& io = self->mIOConfigs[static_cast<size_t>(self->mCurrentConfig)];
  const int channels = isInput ? io.nIn : io.nOut;
  std::memset(info, 0, sizeof *info);
  info->id = 0;
  CopyName(info->name, isInput ? "Input" : "Output");
  // The block callback takes doubles, so 64-bit buffers spare a conversion. Process picks the
  // format from the first buffer alone, hence one sample size for all ports.
  info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                CLAP_AUDIO_PORT_PREFERS_64BITS | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
  info->channel_count = static_cast<uint32_t>(channels);
  info->port_type = PortType(channels);
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}

uint32_t ClapExtensions::ConfigCount(const clap_plugin* p) noexcept {
  return static_cast<uint32_t>(IPlugCLAP::Self(p)->mIOConfigs.size());
}

bool ClapExtensions::ConfigGet(const clap_plugin* p, uint32_t index,
                               clap_audio_ports_config* config) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!config || index >= self->mIOConfigs.size())
    return false;
  const auto& io = self->mIOConfigs[index];
  std::memset(config, 0, sizeof *config);
  config->id = index;
  char name[32];
  std::snprintf(name, sizeof name, "%d-%d", io.nIn, io.nOut);
  CopyName(config->name, name);
  // A direction without channels has no port: for 0-2 the input side reads 0 ports, 0 channels and
  // a null type, the output side 1 port, 2 channels and stereo.
  config->input_port_count = io.nIn > 0 ? 1 : 0;
  config->output_port_count = io.nOut > 0 ? 1 : 0;
  config->has_main_input = io.nIn > 0;
  config->main_input_channel_count = static_cast<uint32_t>(io.nIn);
  config->main_input_port_type = PortType(io.nIn);
  config->has_main_output = io.nOut > 0;
  config->main_output_channel_count = static_cast<uint32_t>(io.nOut);
  config->main_output_port_type = PortType(io.nOut);
  return true;
}

bool ClapExtensions::ConfigSelect(const clap_plugin* p, clap_id id) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  // Refused while active, so this call cannot change the channel counts under a running plug-in.
  if (id >= self->mIOConfigs.size() || self->mActive)
    return false;
  self->mCurrentConfig = static_cast<int>(id);
  return true;
}

// Prefers an entry with the track's channel count both ways, then the first 2-2, then entry 0.
// With 1-1 and 2-2 listed, a mono track gives 0 and a six-channel track falls through to 1.
void IPlugCLAP::ChooseAudioConfiguration() {
  mCurrentConfig = 0;
  clap_track_info info;
  std::memset(&info, 0, sizeof info);
  // GetTrackInfo skips a missing extension and logs an incomplete one.
  if (mHostServices.GetTrackInfo(&info) && (info.flags & CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL)) {
    for (size_t i = 0; i < mIOConfigs.size(); ++i) {
      if (mIOConfigs[i].nIn == info.audio_channel_count &&
          mIOConfigs[i].nOut == info.audio_channel_count) {
        mCurrentConfig = static_cast<int>(i);
        return;
      }
    }
  }
  for (size_t i = 0; i < mIOConfigs.size(); ++i) {
    if (mIOConfigs[i].nIn == 2 && mIOConfigs[i].nOut == 2) {
      mCurrentConfig = static_cast<int>(i);
      return;
    }
  }
}

} // namespace iplug
