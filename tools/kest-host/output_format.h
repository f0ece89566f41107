#pragma once

// The format OUT is written in. Its extension chooses the container when it
// names one libsndfile writes, as sox and ffmpeg users expect; the samples
// keep IN's encoding where that container holds it and the nearest it holds
// otherwise. Any other extension (or none) keeps IN's format whole.

#include <string>

#include <sndfile.h>

namespace kest_host {

struct OutputFormat {
  int format = 0;              // libsndfile major | subtype | endianness
  std::string extension;       // ".flac" when the extension chose the container, else empty
  bool nearestSubtype = false; // the container does not hold IN's encoding
};

OutputFormat ChooseOutputFormat(const std::string& outputPath, const SF_INFO& input);

} // namespace kest_host
