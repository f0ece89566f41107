// Cost of one whole process call of the built Kest.clap (stereo, 48 kHz,
// blocks of 256, meter running, editor closed) per frame: noise at -6 and
// -20 dBFS RMS (much of the first sits in the clipper's knee and under the
// limiter), in 64-bit and 32-bit buffers, beside copying the same buffers;
// and the same with subnormal input. The module is loaded as a host loads
// it, from beside this program (build the Kest target first) or from
// --module=PATH; --reference=PATH loads a second build (say, an earlier
// commit's) and runs every module benchmark on it too, in the same run.
//
// The loudness reset cannot be asked for through the plug-in's host
// interface, so the block that serves one is measured on the block
// processor itself, at 64-frame blocks: the serving block and the worst
// block while the meter finishes forgetting, beside an ordinary block and
// beside clearing the meter's whole store at once.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <clap/clap.h>

#include "analysis/loudness_meter.h"
#include "dsp/parameter_snapshot.h"
#include "plugin/block_processor.h"

namespace {

constexpr uint32_t kFrames = 256;

std::string ModuleBesideUs() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/') + 1) + "Kest.clap";
}

const clap_host kHost = {CLAP_VERSION_INIT,
                         nullptr,
                         "bench",
                         "",
                         "",
                         "1",
                         [](const clap_host*, const char*) -> const void* { return nullptr; },
                         [](const clap_host*) {},
                         [](const clap_host*) {},
                         [](const clap_host*) {}};

const clap_input_events kNoEvents = {
    nullptr, [](const clap_input_events*) { return 0u; },
    [](const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; }};
const clap_output_events kDiscard = {
    nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};

// The loaded module and one active, processing instance.
struct Instance {
  void* mHandle = nullptr;
  const clap_plugin_entry* mEntry = nullptr;
  const clap_plugin* mPlugin = nullptr;

  explicit Instance(const std::string& path) {
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
      return;
    mEntry = static_cast<const clap_plugin_entry*>(dlsym(mHandle, "clap_entry"));
    if (!mEntry || !mEntry->init(path.c_str()))
      return;
    const auto* factory =
        static_cast<const clap_plugin_factory*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    mPlugin = factory->create_plugin(factory, &kHost, "org.Quillfen.Kest");
    if (!mPlugin || !mPlugin->init(mPlugin) || !mPlugin->activate(mPlugin, 48000.0, 1, kFrames) ||
        !mPlugin->start_processing(mPlugin))
      mPlugin = nullptr;
  }
  ~Instance() {
    if (mPlugin)
      mPlugin->destroy(mPlugin);
    if (mEntry)
      mEntry->deinit();
    if (mHandle)
      dlclose(mHandle);
  }
};

// Input: Gaussian noise at `rmsDb` dBFS RMS, or a constant subnormal when
// rmsDb is NaN.
template <typename T> struct Buffers {
  std::vector<T> mIn[2], mOut[2];
  T* mInPtr[2];
  T* mOutPtr[2];
  clap_audio_buffer mInput{}, mOutput{};

  Buffers(double rmsDb, uint32_t frames) {
    std::mt19937 rng(99);
    std::normal_distribution<double> noise(0.0, std::pow(10.0, rmsDb / 20.0));
    for (int c = 0; c < 2; ++c) {
      mIn[c].resize(frames);
      mOut[c].assign(frames, T(0));
      for (T& x : mIn[c])
        x = std::isnan(rmsDb) ? std::numeric_limits<T>::denorm_min() * T(3)
                              : static_cast<T>(noise(rng));
      mInPtr[c] = mIn[c].data();
      mOutPtr[c] = mOut[c].data();
    }
    mInput.channel_count = mOutput.channel_count = 2;
    if constexpr (sizeof(T) == 8) {
      mInput.data64 = mInPtr;
      mOutput.data64 = mOutPtr;
    } else {
      mInput.data32 = mInPtr;
      mOutput.data32 = mOutPtr;
    }
  }
};

void ReportPerFrame(benchmark::State& state, uint32_t frames) {
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(frames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Playing through a whole noise programme of many blocks, so that the
// limiter and the meter see a signal that moves.
constexpr uint32_t kProgrammeBlocks = 64;

template <typename T>
void ProcessModule(benchmark::State& state, const std::string& path, double rmsDb) {
  Instance kest(path);
  if (!kest.mPlugin) {
    state.SkipWithError(("cannot load " + path).c_str());
    return;
  }
  Buffers<T> b(rmsDb, kFrames * kProgrammeBlocks);
  clap_audio_buffer input = b.mInput, output = b.mOutput;
  T* inPtr[2];
  T* outPtr[2];
  if constexpr (sizeof(T) == 8) {
    input.data64 = inPtr;
    output.data64 = outPtr;
  } else {
    input.data32 = inPtr;
    output.data32 = outPtr;
  }
  clap_event_transport transport{};
  transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  transport.flags = CLAP_TRANSPORT_IS_PLAYING; // the meter runs
  clap_process process{};
  process.frames_count = kFrames;
  process.transport = &transport;
  process.audio_inputs = &input;
  process.audio_outputs = &output;
  process.audio_inputs_count = process.audio_outputs_count = 1;
  process.in_events = &kNoEvents;
  process.out_events = &kDiscard;
  uint32_t block = 0;
  for (auto _ : state) {
    const size_t offset = static_cast<size_t>(block) * kFrames;
    for (int c = 0; c < 2; ++c) {
      inPtr[c] = b.mInPtr[c] + offset;
      outPtr[c] = b.mOutPtr[c] + offset;
    }
    block = (block + 1) % kProgrammeBlocks;
    kest.mPlugin->process(kest.mPlugin, &process);
    benchmark::DoNotOptimize(outPtr[0]);
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state, kFrames);
}

// The floor: copying the same stereo buffers.
template <typename T> void BM_CopyFloor(benchmark::State& state) {
  Buffers<T> b(-6.0, kFrames);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c)
      std::memcpy(b.mOut[c].data(), b.mIn[c].data(), kFrames * sizeof(T));
    benchmark::DoNotOptimize(b.mOut[0].data());
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state, kFrames);
}
BENCHMARK(BM_CopyFloor<double>);
BENCHMARK(BM_CopyFloor<float>);

// ---- the loudness reset, on the block processor ---------------------------

constexpr int kSmallBlock = 64;

struct ProcessorRig {
  std::unique_ptr<kest::BlockProcessor> mBp =
      std::make_unique<kest::BlockProcessor>(kest::kParameterDefaults);
  kest::BlockContext mContext;
  Buffers<double> mB{-6.0, kSmallBlock * 1024};
  uint32_t mBlock = 0;

  ProcessorRig() {
    mContext.sampleRate = 48000.0;
    mContext.transportPlaying = true;
    mContext.connectedOutputs = 2;
    mBp->Reset(48000.0);
    for (int i = 0; i < 2048; ++i) // a measurement with something in it
      Run();
  }
  void Run() {
    const size_t offset = static_cast<size_t>(mBlock) * kSmallBlock;
    double* in[2] = {mB.mInPtr[0] + offset, mB.mInPtr[1] + offset};
    double* out[2] = {mB.mOutPtr[0] + offset, mB.mOutPtr[1] + offset};
    mBlock = (mBlock + 1) % 1024;
    mBp->Process(kest::kParameterDefaults, mContext, in, out, kSmallBlock);
  }
  // One block, timed.
  double TimedRun() {
    const auto start = std::chrono::steady_clock::now();
    Run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
  }
};

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Each iteration asks for a reset and plays the 600 blocks (0.8 s) after it;
// the timed span is the serving block. Counters, in ns per block: the
// serving block; the worst of the next 400 blocks (the meter forgets its
// store within the first 400 ms), taken as the largest over those block
// positions of the median over iterations, so that a stray interrupt does
// not count; and the median ordinary block of the last 200. With argument
// at_once:1 the serving block also clears a whole meter at once, as the
// reset was served before the clearing was spread.
void BM_ResetBlock(benchmark::State& state) {
  ProcessorRig rig;
  auto spare = std::make_unique<kest::LoudnessMeter>();
  spare->Prepare(48000.0);
  const bool atOnce = state.range(0) != 0;
  constexpr int kFollowing = 400;
  std::vector<double> serving, ordinary;
  std::vector<std::vector<double>> following(kFollowing);
  for (auto _ : state) {
    rig.mBp->RequestLoudnessReset();
    const auto start = std::chrono::steady_clock::now();
    if (atOnce)
      spare->Clear();
    rig.Run();
    const double served =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(served * 1e-9);
    serving.push_back(served);
    for (int i = 0; i < kFollowing; ++i)
      following[static_cast<size_t>(i)].push_back(rig.TimedRun());
    std::vector<double> tail;
    for (int i = 0; i < 200; ++i)
      tail.push_back(rig.TimedRun());
    ordinary.push_back(Median(tail));
  }
  if (serving.empty())
    return;
  double worst = 0.0;
  for (const std::vector<double>& position : following)
    worst = std::max(worst, Median(position));
  const double ord = Median(ordinary);
  state.counters["serving_ns"] = Median(serving);
  state.counters["worst_following_ns"] = worst;
  state.counters["ordinary_ns"] = ord;
  state.counters["serving_ratio"] = Median(serving) / ord;
  state.counters["worst_ratio"] = std::max(Median(serving), worst) / ord;
}
BENCHMARK(BM_ResetBlock)->ArgName("at_once")->Arg(0)->Arg(1)->UseManualTime()->Iterations(200);

// Clearing the meter's whole store at once, as serving a reset in one
// block would: the spike that the spread clearing avoids.
void BM_MeterClearAtOnce(benchmark::State& state) {
  auto meter = std::make_unique<kest::LoudnessMeter>();
  meter->Prepare(48000.0);
  for (auto _ : state) {
    meter->Clear();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeterClearAtOnce);

void RegisterModule(const std::string& label, const std::string& path) {
  for (double level : {-6.0, -20.0}) {
    const std::string suffix = "/" + label + "/rms_dbfs:" + std::to_string(static_cast<int>(level));
    benchmark::RegisterBenchmark(
        ("BM_Process<double>" + suffix).c_str(),
        [path, level](benchmark::State& s) { ProcessModule<double>(s, path, level); });
    benchmark::RegisterBenchmark(
        ("BM_Process<float>" + suffix).c_str(),
        [path, level](benchmark::State& s) { ProcessModule<float>(s, path, level); });
  }
  benchmark::RegisterBenchmark(
      ("BM_Process<double>/" + label + "/subnormal").c_str(),
      [path](benchmark::State& s) { ProcessModule<double>(s, path, std::nan("")); });
}

} // namespace

int main(int argc, char** argv) {
  std::string module = ModuleBesideUs(), reference;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--module=", 0) == 0)
      module = arg.substr(9);
    else if (arg.rfind("--reference=", 0) == 0)
      reference = arg.substr(12);
    else
      rest.push_back(argv[i]);
  }
  // Interleaved, so that both see the same machine.
  if (!reference.empty())
    RegisterModule("reference", reference);
  RegisterModule("module", module);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
