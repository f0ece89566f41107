/*
 * Wraps libsndfile handles for reading and writing interleaved doubles, and turns its failures
 * into RuntimeFailure with the path in the message. A writer checks the format, opens a
 * ReplacingFile and hands its descriptor to libsndfile. Commit then closes the sound file before
 * it commits the replacement, and must be the last call on the writer.
 */
#include "audio_file.h"

#include <filesystem>

#include "failure.h"

namespace kest_host {

AudioReader::AudioReader(const std::string& path) : mPath(path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    throw RuntimeFailure("cannot read " + path + ": no such file");
  // These checks use the error_code overloads, which report through error instead of throwing
  // filesystem_error.
  if (std::filesystem::is_directory(path, error))
    throw RuntimeFailure("cannot read " + path + ": it is a folder");
  // libsndfile wants the format field to be 0 when opening for reading, which mInfo's zero
  // initialiser provides.
  mFile = sf_open(path.c_str(), SFM_READ, &mInfo);
  if (!mFile)
    throw RuntimeFailure("cannot read " + path + ": " + sf_strerror(nullptr));
}

AudioReader::~AudioReader() {
  if (mFile)
    sf_close(mFile);
}

// Loops until the request is filled or a read returns nothing. If 600 of 1000 stereo frames arrive
// first, the next read asks for 400 and starts 1200 doubles into the buffer.
sf_count_t AudioReader::Read(double* interleaved, sf_count_t frames) {
  sf_count_t total = 0;
  while (total < frames) {
    const sf_count_t got =
        sf_readf_double(mFile, interleaved + total * mInfo.channels, frames - total);
    if (got <= 0)
      break;
    total += got;
  }
  // A short count can mean the end of the file or a failure; only sf_error tells them apart.
  if (total < frames && sf_error(mFile) != SF_ERR_NO_ERROR)
    throw RuntimeFailure("cannot read " + mPath + ": " + sf_strerror(mFile));
  return total;
}

void AudioReader::Rewind() {
  if (sf_seek(mFile, 0, SEEK_SET) != 0)
    throw RuntimeFailure("cannot go back to the start of " + mPath + ": " + sf_strerror(mFile));
}

AudioWriter::AudioWriter(const std::string& path, const SF_INFO& info) : mPath(path) {
  SF_INFO format{};
  format.samplerate = info.samplerate;
  format.channels = info.channels;
  format.format = info.format;
  // Checked before the ReplacingFile is made, so an unsupported combination fails without starting
  // on the target.
  if (!sf_format_check(&format))
    throw RuntimeFailure("cannot write " + path + ": libsndfile does not write " +
                         DescribeFormat(info.format) + " with " + std::to_string(info.channels) +
                         " channels at " + std::to_string(info.samplerate) + " Hz");
  mTarget = std::make_unique<ReplacingFile>(path);
  mFile = sf_open_fd(mTarget->Descriptor(), SFM_WRITE, &format, SF_TRUE);
  if (!mFile)
    throw RuntimeFailure("cannot write " + path + ": " + sf_strerror(nullptr));
  mTarget->DescriptorClosed(); // libsndfile owns it now
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Without a successful Commit the handle is closed here, before mTarget is destroyed, and the
// replacement is not committed.
AudioWriter::~AudioWriter() {
  if (mFile)
    sf_close(mFile);
}

void AudioWriter::Write(const double* interleaved, sf_count_t frames) {
  if (sf_writef_double(mFile, interleaved, frames) != frames)
    throw RuntimeFailure("cannot write " + mPath + ": " + sf_strerror(mFile));
}

void AudioWriter::Commit() {
  const int result = sf_close(mFile);
  // Cleared before the result is checked, so that the destructor doesn't close the handle again if
  // this throws.
  mFile = nullptr;
  if (result != 0)
    throw RuntimeFailure("cannot write " + mPath + ": " + sf_error_number(result));
  mTarget->Commit();
}

// The type mask and the subtype mask split the code: 0x010003 is 0x010000 for WAV and 0x0003 for
// 24 bit PCM. An unknown subtype comes back empty and is left out along with its comma.
std::string DescribeFormat(int format) {
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  const bool hasMajor = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0;
  std::string text = hasMajor && major.name ? major.name : "unknown format";
  const std::string encoding = DescribeEncoding(format);
  if (!encoding.empty())
    text += ", " + encoding;
  return text;
}

std::string DescribeEncoding(int format) {
  SF_FORMAT_INFO subtype{};
  subtype.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype) != 0 || !subtype.name)
    return "";
  return subtype.name;
}

} // namespace kest_host
