// Fuzz target: "clap.state" load with any bytes, read through a stream that
// hands them out in pieces of any size and may end in a read error or claim
// more than it gave. Afterwards every parameter is in range, a read error
// changed nothing, and a save followed by a load gives the same values back.

#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugin/kest.h"

namespace {

using namespace kest::fuzz;

struct Input {
  Input(const uint8_t* d, size_t n, size_t piece, bool fail, bool over)
      : mData(d), mSize(n), mPerCall(piece), mFailAtEnd(fail), mOverclaim(over) {}
  Input(const Input&) = delete;

  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
  size_t mPerCall;
  bool mFailAtEnd; // a read error in place of the end of the stream
  bool mOverclaim; // reports one byte more than it copied, once
  clap_istream mStream{this, Read};

  static int64_t Read(const clap_istream* s, void* buffer, uint64_t size) {
    auto* self = static_cast<Input*>(s->ctx);
    size_t n = self->mSize - self->mPosition;
    if (n == 0)
      return self->mFailAtEnd ? -1 : 0;
    if (n > size)
      n = static_cast<size_t>(size);
    if (n > self->mPerCall)
      n = self->mPerCall;
    std::memcpy(buffer, self->mData + self->mPosition, n);
    self->mPosition += n;
    if (self->mOverclaim && n < size) {
      self->mOverclaim = false;
      return static_cast<int64_t>(n + 1);
    }
    return static_cast<int64_t>(n);
  }
};

struct Output {
  std::vector<uint8_t> mBytes;
  clap_ostream mStream{this, Write};
  static int64_t Write(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto* self = static_cast<Output*>(s->ctx);
    const auto* p = static_cast<const uint8_t*>(buffer);
    self->mBytes.insert(self->mBytes.end(), p, p + size);
    return static_cast<int64_t>(size);
  }
};

std::vector<uint64_t> Bits(kest::Kest& kest) {
  std::vector<uint64_t> bits;
  for (int i = 0; i < kest.NParams(); ++i) {
    const double v = kest.GetParam(i)->Value();
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  }
  return bits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One instance for every input (it is large); its parameters start each
  // input at their defaults.
  static Instance instance;
  instance.SetDefaults();
  kest::Kest& kest = instance.Plugin();
  const auto* state = instance.Extension<clap_plugin_state>(CLAP_EXT_STATE);
  if (!state)
    Fail("no state extension");

  ByteReader reader(data, size);
  const uint8_t mode = reader.U8();
  size_t got = 0;
  const uint8_t* bytes = reader.Take(reader.Remaining(), &got);
  Input in(bytes, got, 1 + (mode & 0x3F) * 5u /* 1 .. 316 */, (mode & 0x40) != 0,
           (mode & 0x80) != 0);

  const std::vector<uint64_t> before = Bits(kest);
  const bool loaded = state->load(instance.Record(), &in.mStream);
  CheckParameters(kest);
  if (in.mFailAtEnd) {
    if (loaded)
      Fail("load succeeded over a read error");
    if (Bits(kest) != before)
      Fail("a read error changed parameters");
  } else if (!(mode & 0x80) && loaded != (got >= 80)) {
    Fail("load of %zu bytes returned %d", got, loaded);
  }

  Output out;
  if (!state->save(instance.Record(), &out.mStream))
    Fail("save failed");
  if (out.mBytes.size() != 80)
    Fail("saved %zu bytes", out.mBytes.size());
  const std::vector<uint64_t> saved = Bits(kest);
  for (size_t i = 0; i < 10; ++i) {
    uint64_t b = 0;
    for (int k = 0; k < 8; ++k)
      b |= static_cast<uint64_t>(out.mBytes[8 * i + static_cast<size_t>(k)]) << (8 * k);
    if (b != saved[i])
      Fail("saved field %zu differs from the parameter", i);
  }

  // What was saved loads back unchanged.
  instance.SetDefaults();
  Input again(out.mBytes.data(), out.mBytes.size(), 256, false, false);
  if (!state->load(instance.Record(), &again.mStream))
    Fail("a saved state did not load");
  if (Bits(kest) != saved)
    Fail("a saved state loaded different values");
  return 0;
}
