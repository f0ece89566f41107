// Fuzz target: an instance driven as a host drives it, with a script read
// from the fuzzer's bytes: parameter events of any value (NaN, infinities,
// out of range, unknown ids, any time), process calls on random audio (32 or
// 64 bit, in place or not, any length, specials sprinkled in), flushes,
// resets and re-activations. After every step each parameter is in range;
// after every process call each output sample is finite.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/kest.h"
#include "support/clap_test_host.h"

namespace {

using namespace kest::fuzz;

const clap_output_events kOut{
    nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};

// A small generator, so a few bytes describe a whole block of audio.
struct Noise {
  uint32_t mState;
  double Next() {
    mState = mState * 1664525u + 1013904223u;
    return static_cast<double>(mState >> 8) / 8388608.0 - 1.0; // [-1, 1)
  }
};

const double kSampleRates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0, 768000.0, 1.0};
const double kAmplitudes[] = {0.0,   1e-40,
                              1e-6,  0.1,
                              1.0,   2.0,
                              16.0,  1e5,
                              1e30,  3.4028234663852886e38,
                              1e300, std::numeric_limits<double>::max()};

struct Driver {
  Instance mInstance;
  const clap_plugin* mPlugin = mInstance.Record();
  const clap_plugin_params* mParams = mInstance.Extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  const clap_plugin_render* mRender = mInstance.Extension<clap_plugin_render>(CLAP_EXT_RENDER);
  const clap_plugin_audio_ports_config* mConfigs =
      mInstance.Extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  kest::test::InputEvents mEvents;
  uint32_t mChannels = 2;
  uint32_t mMaxFrames = 0;
  bool mActive = false;

  void SelectChannels(uint32_t wanted) {
    for (uint32_t i = 0; i < mConfigs->count(mPlugin); ++i) {
      clap_audio_ports_config c{};
      if (mConfigs->get(mPlugin, i, &c) && c.main_input_channel_count == wanted &&
          c.main_output_channel_count == wanted && mConfigs->select(mPlugin, c.id)) {
        mChannels = wanted;
        return;
      }
    }
    Fail("no %u-channel configuration", wanted);
  }

  bool Activate(ByteReader& in) {
    const uint8_t r = in.U8();
    double rate = kSampleRates[r & 7];
    if (r & 8)
      rate *= 1.0 + (in.U8() - 128) / 512.0; // an odd rate near a usual one
    if ((r & 0xF0) == 0xF0)
      rate = InterestingDouble(in); // whatever a broken host may pass
    mMaxFrames = 1 + in.U16() % 2048;
    mActive = mPlugin->activate(mPlugin, rate, 1, mMaxFrames);
    if (mActive && !mPlugin->start_processing(mPlugin))
      Fail("start_processing failed");
    return mActive;
  }

  void Deactivate() {
    if (!mActive)
      return;
    mPlugin->stop_processing(mPlugin);
    mPlugin->deactivate(mPlugin);
    mActive = false;
  }

  void Process(ByteReader& in) {
    const uint8_t how = in.U8();
    const bool use64 = how & 1;
    const bool inPlace = how & 2;
    const bool playing = how & 4;
    // Now and then more frames than promised at activate.
    const uint32_t frames = 1 + in.U16() % ((how & 8) ? 3 * mMaxFrames : mMaxFrames);
    Noise noise{in.U32()};
    const double amplitude = kAmplitudes[in.U8() % (sizeof kAmplitudes / sizeof kAmplitudes[0])];

    std::vector<double> in64[2], out64[2];
    std::vector<float> in32[2], out32[2];
    double* pin64[2];
    double* pout64[2];
    float* pin32[2];
    float* pout32[2];
    for (uint32_t c = 0; c < mChannels; ++c) {
      in64[c].resize(frames);
      for (double& s : in64[c])
        s = amplitude * noise.Next();
      in32[c].assign(in64[c].begin(), in64[c].end());
      out64[c].assign(frames, std::numeric_limits<double>::quiet_NaN());
      out32[c].assign(frames, std::numeric_limits<float>::quiet_NaN());
    }
    // Specials at chosen places.
    for (int k = in.U8() % 5; k > 0; --k) {
      const uint32_t c = in.U8() % mChannels;
      const uint32_t at = in.U16() % frames;
      const double v = InterestingDouble(in);
      in64[c][at] = v;
      in32[c][at] = static_cast<float>(v);
    }
    for (uint32_t c = 0; c < mChannels; ++c) {
      pin64[c] = in64[c].data();
      pin32[c] = in32[c].data();
      pout64[c] = inPlace ? in64[c].data() : out64[c].data();
      pout32[c] = inPlace ? in32[c].data() : out32[c].data();
    }

    clap_audio_buffer input{}, output{};
    input.channel_count = output.channel_count = mChannels;
    if (use64) {
      input.data64 = pin64;
      output.data64 = pout64;
    } else {
      input.data32 = pin32;
      output.data32 = pout32;
    }
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = playing ? CLAP_TRANSPORT_IS_PLAYING : 0;

    clap_process process{};
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = &transport;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = mEvents.List();
    process.out_events = &kOut;
    if (mPlugin->process(mPlugin, &process) == CLAP_PROCESS_ERROR)
      Fail("process failed");
    mEvents.Clear();

    for (uint32_t c = 0; c < mChannels; ++c) {
      for (uint32_t s = 0; s < frames; ++s) {
        const double v = use64 ? pout64[c][s] : static_cast<double>(pout32[c][s]);
        if (!std::isfinite(v))
          Fail("output %u frame %u of %u is %g (%s, %u channels, amplitude %g)", c, s, frames, v,
               use64 ? "64-bit" : "32-bit", mChannels, amplitude);
      }
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One instance for every input: building one clears megabytes of meter and
  // capture memory. Activation resets the signal path for each input, and
  // the parameters start at their defaults.
  static Driver d;
  d.mInstance.SetDefaults();
  d.mEvents.Clear();
  ByteReader in(data, size);
  const uint8_t setup = in.U8();
  d.SelectChannels((setup & 1) ? 2 : 1);
  d.mRender->set(d.mPlugin, (setup & 2) ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
  if (!d.Activate(in))
    return 0;

  for (int step = 0; step < 200 && !in.Empty(); ++step) {
    switch (in.U8() % 8) {
    case 0:
    case 1:
    case 2: {
      const clap_id id = in.U8() % 11; // 10 does not exist
      const double value = InterestingDouble(in);
      d.mEvents.AddParamValue(id, value, in.U16());
      break;
    }
    case 3:
    case 4:
    case 5:
      if (d.mActive)
        d.Process(in);
      break;
    case 6:
      d.mParams->flush(d.mPlugin, d.mEvents.List(), &kOut);
      d.mEvents.Clear();
      break;
    case 7:
      if (in.U8() & 1) {
        d.mPlugin->reset(d.mPlugin);
      } else {
        d.Deactivate();
        d.Activate(in);
      }
      break;
    }
    CheckParameters(d.mInstance.Plugin());
  }
  d.Deactivate();
  return 0;
}
