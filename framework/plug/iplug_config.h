#pragma once

#include <cstdint>

namespace iplug {

// What a plug-in tells the framework about itself when an instance is
// constructed. The order of the fields is the order of the constructor.
struct Config {
  int nParams;
  int nPresets;
  const char* channelIOStr; // "1-1 2-2": input-output channel counts per configuration
  const char* pluginName;
  const char* productName;
  const char* mfrName;
  int32_t vendorVersion; // major * 65536 + minor * 256 + revision
  int32_t uniqueID;      // four-character code, first character most significant
  int32_t mfrID;
  int latency; // samples
  bool plugDoesMidiIn;
  bool plugDoesMidiOut;
  bool plugDoesMPE;
  bool plugDoesChunks; // custom state chunk instead of the parameter values
  int plugType;        // 0: effect
  bool plugHasUI;
  int plugWidth;
  int plugHeight;
  int plugMinWidth;
  int plugMaxWidth;
  int plugMinHeight;
  int plugMaxHeight;
  bool plugHostResize;
  const char* bundleID;
  const char* appGroupID;
};

// Packs a four-character code with its first character in the most
// significant byte.
constexpr int32_t FourCC(const char (&code)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

} // namespace iplug
