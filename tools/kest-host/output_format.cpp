#include "output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace kest_host {

namespace {

struct Container {
  const char* extension;
  std::vector<int> majors; // the first is written unless IN already is one of them
};

const Container kContainers[] = {
    {".wav", {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}},
    {".flac", {SF_FORMAT_FLAC}},
    {".aiff", {SF_FORMAT_AIFF}},
    {".aif", {SF_FORMAT_AIFF}},
    {".ogg", {SF_FORMAT_OGG}},
    {".caf", {SF_FORMAT_CAF}},
    {".w64", {SF_FORMAT_W64}},
};

bool IsLossy(int subtype) {
  return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS ||
         subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
         subtype == SF_FORMAT_MPEG_LAYER_III;
}

// IN's encoding first, then the encodings nearest to it, best first. Lossy
// codecs decode to floating point; companded and ADPCM codecs to 16 bits or so.
std::vector<int> Candidates(int subtype) {
  std::vector<int> list = {subtype};
  switch (subtype) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
  case SF_FORMAT_DPCM_8:
    list.insert(list.end(), {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16});
    break;
  case SF_FORMAT_PCM_24:
  case SF_FORMAT_ALAC_20:
  case SF_FORMAT_ALAC_24:
  case SF_FORMAT_DWVW_24:
  case SF_FORMAT_DWVW_N:
    list.insert(list.end(), {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT});
    break;
  case SF_FORMAT_PCM_32:
  case SF_FORMAT_ALAC_32:
    list.insert(list.end(), {SF_FORMAT_PCM_32, SF_FORMAT_PCM_24});
    break;
  case SF_FORMAT_FLOAT:
    list.insert(list.end(), {SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24});
    break;
  case SF_FORMAT_DOUBLE:
    list.insert(list.end(), {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24});
    break;
  default:
    if (IsLossy(subtype))
      list.insert(list.end(), {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24});
    else
      list.insert(list.end(), {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24});
    break;
  }
  // What every container here holds: PCM, or Vorbis in Ogg.
  list.insert(list.end(), {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS});
  return list;
}

bool Writable(int format, const SF_INFO& input) {
  SF_INFO info{};
  info.format = format;
  info.channels = input.channels;
  info.samplerate = input.samplerate;
  return sf_format_check(&info) != 0;
}

} // namespace

OutputFormat ChooseOutputFormat(const std::string& outputPath, const SF_INFO& input) {
  OutputFormat chosen;
  chosen.format = input.format;
  std::string extension = std::filesystem::path(outputPath).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto container = std::find_if(std::begin(kContainers), std::end(kContainers),
                                      [&](const Container& c) { return extension == c.extension; });
  if (container == std::end(kContainers))
    return chosen;
  chosen.extension = extension;

  const int inMajor = input.format & SF_FORMAT_TYPEMASK;
  const int inSubtype = input.format & SF_FORMAT_SUBMASK;
  const std::vector<int>& majors = container->majors;
  if (std::find(majors.begin(), majors.end(), inMajor) != majors.end())
    return chosen; // already that container: IN's format, endianness included

  const int major = majors.front();
  for (int subtype : Candidates(inSubtype)) {
    // A lossy codec is re-encoded only into a container made for it.
    if (IsLossy(subtype) && major != SF_FORMAT_OGG)
      continue;
    if (Writable(major | subtype, input)) {
      chosen.format = major | subtype;
      chosen.nearestSubtype = subtype != inSubtype;
      return chosen;
    }
  }
  // Nothing fits (a rate or width the container cannot hold): the writer says so.
  chosen.format = major | (major == SF_FORMAT_OGG ? SF_FORMAT_VORBIS : SF_FORMAT_PCM_24);
  chosen.nearestSubtype = true;
  return chosen;
}

} // namespace kest_host
