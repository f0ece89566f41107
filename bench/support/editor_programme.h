#pragma once

// The programme the editor benchmarks play into a Kest instance: a mix of
// 110 Hz and 2.5 kHz with a loud 220 Hz burst every quarter second, which
// the clipper and the limiter both take. Each Tick() processes 20 ms at
// 48 kHz stereo through the plug-in's process call, in blocks of 240
// frames, without events; Block() processes one of them.

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kest::bench {

class EditorProgramme {
public:
  static constexpr uint32_t kBlock = 240;
  static constexpr uint32_t kTickFrames = 960; // 20 ms at 48 kHz
  static constexpr double kSampleRate = 48000.0;

  EditorProgramme() {
    for (auto& channel : mIn)
      channel.resize(kBlock);
    for (auto& channel : mOut)
      channel.resize(kBlock);
  }

  void Tick(const clap_plugin* plugin) {
    for (uint32_t done = 0; done < kTickFrames; done += kBlock)
      Block(plugin);
  }

  // One block of kBlock frames.
  void Block(const clap_plugin* plugin) {
    {
      for (uint32_t i = 0; i < kBlock; ++i, ++mPosition) {
        const double t = static_cast<double>(mPosition) / kSampleRate;
        const double burst = std::fmod(t, 0.25) < 0.03 ? 1.6 : 0.0;
        const double x = 0.35 * std::sin(2 * M_PI * 110.0 * t) +
                         0.2 * std::sin(2 * M_PI * 2500.0 * t) +
                         burst * std::sin(2 * M_PI * 220.0 * t);
        mIn[0][i] = x;
        mIn[1][i] = 0.9 * x;
      }
      double* in[2] = {mIn[0].data(), mIn[1].data()};
      double* out[2] = {mOut[0].data(), mOut[1].data()};
      clap_audio_buffer inBuffer = {nullptr, in, 2, 0, 0};
      clap_audio_buffer outBuffer = {nullptr, out, 2, 0, 0};
      clap_process process = {};
      process.steady_time = -1;
      process.frames_count = kBlock;
      process.audio_inputs = &inBuffer;
      process.audio_outputs = &outBuffer;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      process.in_events = &kIn;
      process.out_events = &kOut;
      plugin->process(plugin, &process);
    }
  }

private:
  static uint32_t NoEvents(const clap_input_events*) { return 0; }
  static const clap_event_header* NoEvent(const clap_input_events*, uint32_t) { return nullptr; }
  static bool Drop(const clap_output_events*, const clap_event_header*) { return true; }
  static constexpr clap_input_events kIn = {nullptr, NoEvents, NoEvent};
  static constexpr clap_output_events kOut = {nullptr, Drop};

  std::vector<double> mIn[2], mOut[2];
  uint64_t mPosition = 0;
};

} // namespace kest::bench
