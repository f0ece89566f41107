#pragma once

// kest-host analyse: one audio file measured as a delivery check would, with
// no plug-in involved. Loudness, loudness range and true peak come from
// libebur128 (BS.1770 and EBU Tech 3342), the same independent measurement
// as render's summary, so that analyse can judge what render produced.

#include <cstdint>
#include <string>
#include <vector>

namespace kest_host {

struct FileAnalysis {
  std::string path;
  std::string error; // empty when measured; otherwise why not
  std::string format;
  int channels = 0;
  int sampleRate = 0;
  int64_t frames = 0;
  double durationSeconds = 0.0;
  // Levels below are -inf where there is nothing to measure: silence, or
  // audio too short for the window (400 ms momentary, 3 s short-term).
  double integratedLufs = 0.0;
  double loudnessRangeLu = 0.0; // -inf with the integrated loudness
  double maxMomentaryLufs = 0.0, maxShortTermLufs = 0.0;
  double samplePeakDbfs = 0.0, truePeakDbtp = 0.0;
  int truePeakOversampling = 1;    // 4x below 96 kHz, 2x below 192 kHz, none above
  double peakToLoudnessDb = 0.0;   // true peak minus integrated loudness
  uint64_t samplesAtFullScale = 0; // |x| >= 1.0, as read
};

// The oversampling libebur128 uses for the true peak at this rate.
int TruePeakOversampling(int sampleRate);

// Never throws: a file that cannot be measured comes back with error set.
FileAnalysis AnalyseFile(const std::string& path);

// Every file, on up to threads threads, in the order given.
std::vector<FileAnalysis> AnalyseFiles(const std::vector<std::string>& paths, unsigned threads);

} // namespace kest_host
