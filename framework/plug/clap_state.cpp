// "clap.state": the parameters' real values, little-endian doubles in index
// order, nothing else.

#include <algorithm>
#include <bit>
#include <vector>

#include "framework/plug/clap_extensions.h"

namespace iplug {

bool ClapExtensions::StateSave(const clap_plugin* p, const clap_ostream* stream) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!stream || !stream->write)
    return false;
  std::vector<uint8_t> bytes;
  self->SerializeParams(bytes);
  size_t written = 0;
  while (written < bytes.size()) {
    const int64_t n = stream->write(stream, bytes.data() + written, bytes.size() - written);
    if (n <= 0)
      return false;
    written +=
        static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(bytes.size() - written)));
  }
  return true;
}

bool ClapExtensions::StateLoad(const clap_plugin* p, const clap_istream* stream) noexcept {
  IPlugCLAP* self = IPlugCLAP::Self(p);
  if (!stream || !stream->read)
    return false;
  // Only the first bytes that hold values are kept; the rest of a long
  // stream is read and dropped, so a huge stream costs no memory.
  const size_t keep = static_cast<size_t>(self->NParams()) * 8;
  std::vector<uint8_t> bytes;
  bytes.reserve(keep);
  uint8_t piece[256];
  for (;;) {
    const int64_t n = stream->read(stream, piece, sizeof piece);
    if (n < 0)
      return false;
    if (n == 0)
      break;
    const size_t got = static_cast<size_t>(std::min<int64_t>(n, sizeof piece));
    if (bytes.size() < keep)
      bytes.insert(bytes.end(), piece, piece + std::min(got, keep - bytes.size()));
  }
  return self->UnserializeParams(bytes.data(), bytes.size());
}

void IPlugCLAP::SerializeParams(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  for (int i = 0; i < NParams(); ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(GetParam(i)->Value());
    for (int b = 0; b < 8; ++b)
      bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
}

bool IPlugCLAP::UnserializeParams(const uint8_t* bytes, size_t size) {
  for (int i = 0; i < NParams(); ++i) {
    const size_t offset = static_cast<size_t>(i) * 8;
    if (size < offset + 8)
      return false; // a short state: what was complete stays set
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b)
      bits |= static_cast<uint64_t>(bytes[offset + static_cast<size_t>(b)]) << (8 * b);
    IParam* param = GetParam(i);
    param->Set(param->Constrain(std::bit_cast<double>(bits))); // a NaN keeps the old value
  }
  if (IsEditorOpen())
    for (int i = 0; i < NParams(); ++i)
      SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
  mHostServices.RunOnMainThread(HostServices::kRequestRescan);
  return true;
}

} // namespace iplug
