// Cost of one whole process call of the built Kest.clap (stereo, 48 kHz,
// blocks of 256, meter running, editor closed) per frame, in 64-bit and
// 32-bit buffers, beside copying the same buffers; and the same with
// subnormal input. The module is loaded from beside this program, as a host
// loads it: build the Kest target first.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <clap/clap.h>

namespace {

constexpr uint32_t kFrames = 256;

std::string ModulePath() {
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
  void* handle = nullptr;
  const clap_plugin_entry* entry = nullptr;
  const clap_plugin* plugin = nullptr;

  Instance() {
    const std::string path = ModulePath();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      return;
    entry = static_cast<const clap_plugin_entry*>(dlsym(handle, "clap_entry"));
    if (!entry || !entry->init(path.c_str()))
      return;
    const auto* factory =
        static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin = factory->create_plugin(factory, &kHost, "org.Quillfen.Kest");
    if (!plugin || !plugin->init(plugin) || !plugin->activate(plugin, 48000.0, 1, kFrames) ||
        !plugin->start_processing(plugin))
      plugin = nullptr;
  }
  ~Instance() {
    if (plugin)
      plugin->destroy(plugin);
    if (entry)
      entry->deinit();
    if (handle)
      dlclose(handle);
  }
};

template <typename T> struct Buffers {
  std::vector<T> in[2], out[2];
  T* inPtr[2];
  T* outPtr[2];
  clap_audio_buffer input{}, output{};

  explicit Buffers(bool subnormal) {
    std::mt19937 rng(99);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (int c = 0; c < 2; ++c) {
      in[c].resize(kFrames);
      out[c].assign(kFrames, T(0));
      for (T& x : in[c])
        x = subnormal ? std::numeric_limits<T>::denorm_min() * T(3) : static_cast<T>(noise(rng));
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
    input.channel_count = output.channel_count = 2;
    if constexpr (sizeof(T) == 8) {
      input.data64 = inPtr;
      output.data64 = outPtr;
    } else {
      input.data32 = inPtr;
      output.data32 = outPtr;
    }
  }
};

void ReportPerFrame(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["ns_per_frame"] = benchmark::Counter(
      static_cast<double>(kFrames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: subnormal input (0 or 1).
template <typename T> void BM_Process(benchmark::State& state) {
  Instance kest;
  if (!kest.plugin) {
    state.SkipWithError("Kest.clap not found beside the benchmark");
    return;
  }
  Buffers<T> b(state.range(0) != 0);
  clap_event_transport transport{};
  transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  transport.flags = CLAP_TRANSPORT_IS_PLAYING; // the meter runs
  clap_process process{};
  process.frames_count = kFrames;
  process.transport = &transport;
  process.audio_inputs = &b.input;
  process.audio_outputs = &b.output;
  process.audio_inputs_count = process.audio_outputs_count = 1;
  process.in_events = &kNoEvents;
  process.out_events = &kDiscard;
  for (auto _ : state) {
    kest.plugin->process(kest.plugin, &process);
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_Process<double>)->ArgName("subnormal")->Arg(0)->Arg(1);
BENCHMARK(BM_Process<float>)->ArgName("subnormal")->Arg(0)->Arg(1);

// The floor: copying the same stereo buffers.
template <typename T> void BM_CopyFloor(benchmark::State& state) {
  Buffers<T> b(state.range(0) != 0);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c)
      std::memcpy(b.out[c].data(), b.in[c].data(), kFrames * sizeof(T));
    benchmark::DoNotOptimize(b.out[0].data());
    benchmark::ClobberMemory();
  }
  ReportPerFrame(state);
}
BENCHMARK(BM_CopyFloor<double>)->ArgName("subnormal")->Arg(0)->Arg(1);
BENCHMARK(BM_CopyFloor<float>)->ArgName("subnormal")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
