/*
 * Reads a whole sound file through libsndfile into interleaved doubles, reporting problems as test
 * failures.
 */
#include "tools/support/audio_read.h"

#include <gtest/gtest.h>

namespace kest::test {

Audio ReadAudio(const std::string& path) {
  Audio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return audio;
  }
  // Frames times channels: 100 stereo frames need 200 doubles.
  audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
  EXPECT_EQ(sf_readf_double(file, audio.samples.data(), audio.info.frames), audio.info.frames);
  sf_close(file);
  return audio;
}

} // namespace kest::test
