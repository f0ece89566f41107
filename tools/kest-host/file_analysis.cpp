/*
 * Measures audio files in parallel and returns one result per path, in the order given. Worker
 * threads take indices from a shared atomic counter, and each file is read in 100 ms steps that
 * feed both a sample peak and a libebur128 state, from which the figures are taken. An exception
 * becomes the result's error text, so one unreadable file does not stop the rest.
 */
#include "file_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <ebur128.h>

#include "audio_file.h"
#include "failure.h"
#include "sample_peak.h"

namespace kest_host {

namespace {

struct Ebur128Deleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

// BS.1770 weights by position: the WAV order of 5.0 and 5.1 (L R C Ls Rs,
// L R C LFE Ls Rs), the low-frequency channel left out. Other layouts are
// refused rather than measured with guessed positions.
void MapChannels(ebur128_state* state, int channels) {
  if (channels == 5) {
    ebur128_set_channel(state, 3, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(state, 4, EBUR128_RIGHT_SURROUND);
  } else if (channels == 6) {
    ebur128_set_channel(state, 3, EBUR128_UNUSED);
    ebur128_set_channel(state, 4, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(state, 5, EBUR128_RIGHT_SURROUND);
  }
}

// A failed read and NaN both become -inf, so callers can test with isfinite alone.
double PowerLevel(ebur128_state* state, int (*read)(ebur128_state*, double*)) {
  double value = -HUGE_VAL;
  if (read(state, &value) != EBUR128_SUCCESS || std::isnan(value))
    return -INFINITY;
  return value;
}

// libsndfile keeps the reason an open failed in one variable for the whole
// process, so files are opened one at a time.
std::mutex gOpening;

// The lock covers only the opening; reading then runs in parallel.
std::unique_ptr<AudioReader> Open(const std::string& path) {
  const std::lock_guard<std::mutex> lock(gOpening);
  return std::make_unique<AudioReader>(path);
}

void Measure(FileAnalysis& a) {
  const std::unique_ptr<AudioReader> opened = Open(a.path);
  AudioReader& reader = *opened;
  const SF_INFO& info = reader.Info();
  // These three are set before the channel check, so a refused file still reports them.
  a.format = DescribeFormat(info.format);
  a.channels = info.channels;
  a.sampleRate = info.samplerate;
  if (info.channels < 1 || info.channels == 3 || info.channels == 4 || info.channels > 6)
    throw RuntimeFailure(std::to_string(info.channels) +
                         " channels; analyse measures mono, stereo, 5.0 and 5.1 files");
  const auto channels = static_cast<unsigned>(info.channels);
  std::unique_ptr<ebur128_state, Ebur128Deleter> state(
      ebur128_init(channels, static_cast<unsigned long>(info.samplerate),
                   EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK));
  if (!state)
    throw RuntimeFailure("libebur128 cannot measure " + std::to_string(info.samplerate) + " Hz");
  MapChannels(state.get(), info.channels);

  // Read in libebur128's 100 ms steps, so that every step ends a gating
  // block and the momentary and short-term maxima see every window.
  const sf_count_t step = (info.samplerate + 5) / 10;
  std::vector<double> samples(static_cast<size_t>(step) * channels);
  SamplePeak peak;
  a.maxMomentaryLufs = a.maxShortTermLufs = -INFINITY;
  int64_t steps = 0;
  for (;;) {
    const sf_count_t frames = reader.Read(samples.data(), step);
    if (frames <= 0)
      break;
    const size_t count = static_cast<size_t>(frames) * channels;
    for (size_t i = 0; i < count; ++i) {
      double& x = samples[i];
      // Counted before the replacement below: an infinity counts as full scale yet adds nothing to
      // the peak, while NaN compares false and is not counted.
      if (std::fabs(x) >= 1.0)
        ++a.samplesAtFullScale;
      if (!std::isfinite(x))
        x = 0.0; // libebur128 would carry it into every figure
    }
    peak.Add(samples.data(), count);
    ebur128_add_frames_double(state.get(), samples.data(), static_cast<size_t>(frames));
    a.frames += frames;
    // A short read is the last one: its frames are in the totals, but it completes no step, so no
    // window maximum is taken from it.
    if (frames < step)
      break;
    ++steps;
    // Four steps of 100 ms fill the 400 ms window, and 30 steps below fill the 3 s one; earlier
    // readings would cover a partly empty window.
    if (steps >= 4)
      a.maxMomentaryLufs =
          std::max(a.maxMomentaryLufs, PowerLevel(state.get(), ebur128_loudness_momentary));
    if (steps >= 30)
      a.maxShortTermLufs =
          std::max(a.maxShortTermLufs, PowerLevel(state.get(), ebur128_loudness_shortterm));
  }

  a.durationSeconds = static_cast<double>(a.frames) / info.samplerate;
  a.integratedLufs = PowerLevel(state.get(), ebur128_loudness_global);
  a.loudnessRangeLu = -INFINITY;
  double range = 0.0;
  // Without a finite loudness the range stays -inf, instead of a 0 that would look measured.
  if (std::isfinite(a.integratedLufs) &&
      ebur128_loudness_range(state.get(), &range) == EBUR128_SUCCESS && std::isfinite(range))
    a.loudnessRangeLu = range;
  // Starting from the sample peak keeps the true peak from reading below it, even when a
  // libebur128 call fails.
  double truePeak = peak.mPeak;
  for (unsigned c = 0; c < channels; ++c) {
    double channelPeak = 0.0;
    if (ebur128_true_peak(state.get(), c, &channelPeak) == EBUR128_SUCCESS)
      truePeak = std::fmax(truePeak, channelPeak);
  }
  a.samplePeakDbfs = peak.Dbfs();
  a.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY;
  a.truePeakOversampling = TruePeakOversampling(info.samplerate);
  // Subtracting -inf from -inf would give NaN, hence both checks; -1 dBTP with -14 LUFS gives 13.
  a.peakToLoudnessDb = std::isfinite(a.integratedLufs) && std::isfinite(a.truePeakDbtp)
                           ? a.truePeakDbtp - a.integratedLufs
                           : -INFINITY;
}

} // namespace

int TruePeakOversampling(int sampleRate) {
  return sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1;
}

FileAnalysis AnalyseFile(const std::string& path) {
  FileAnalysis a;
  a.path = path;
  try {
    Measure(a);
  } catch (const std::exception& failure) {
    a.error = failure.what();
  }
  return a;
}

std::vector<FileAnalysis> AnalyseFiles(const std::vector<std::string>& paths, unsigned threads) {
  std::vector<FileAnalysis> results(paths.size());
  std::atomic<size_t> next{0};
  // next++ hands each index to one worker, and results already has its full size, so writes go to
  // separate elements and need no lock.
  auto work = [&] {
    for (size_t i = next++; i < paths.size(); i = next++)
      results[i] = AnalyseFile(paths[i]);
  };
  const size_t workers = std::min<size_t>(std::max(threads, 1u), paths.size());
  std::vector<std::thread> pool;
  // The calling thread is a worker too, so 8 threads for 3 files start only 2 more; no paths start
  // none.
  for (size_t t = 1; t < workers; ++t)
    pool.emplace_back(work);
  work();
  for (std::thread& thread : pool)
    thread.join();
  return results;
}

} // namespace kest_host
