#pragma once

// Audio files through libsndfile: a reader of interleaved doubles, and a
// writer that produces a file of a given format through a ReplacingFile, so
// the target appears only when Commit succeeds. Samples above full scale are
// clipped, not wrapped, when the format holds integers.

#include <memory>
#include <string>

#include <sndfile.h>

#include "replacing_file.h"

namespace kest_host {

class AudioReader {
public:
  // Throws RuntimeFailure when the file is missing or libsndfile cannot read it.
  explicit AudioReader(const std::string& path);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  const SF_INFO& Info() const { return mInfo; }
  // Reads up to frames frames, fewer only at the end of the file; 0 at the end.
  sf_count_t Read(double* interleaved, sf_count_t frames);
  // Back to the first frame. Throws RuntimeFailure.
  void Rewind();

private:
  std::string mPath;
  SF_INFO mInfo{};
  SNDFILE* mFile = nullptr;
};

class AudioWriter {
public:
  // format, channels and samplerate from info. Throws RuntimeFailure.
  AudioWriter(const std::string& path, const SF_INFO& info);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  void Write(const double* interleaved, sf_count_t frames);
  // Finishes the file and puts it in place. Throws RuntimeFailure.
  void Commit();

private:
  std::string mPath;
  std::unique_ptr<ReplacingFile> mTarget;
  SNDFILE* mFile = nullptr;
};

// "WAV (Microsoft), Signed 24 bit PCM", as libsndfile names the parts.
std::string DescribeFormat(int format);
// "Signed 24 bit PCM": the subtype alone.
std::string DescribeEncoding(int format);

} // namespace kest_host
