#pragma once

// Shared by the fuzz targets: a plug-in instance built as the module's factory
// builds one, a reader over the fuzzer's bytes, and the checks every target
// makes. A failed check prints what it saw and aborts, which both libFuzzer
// and the corpus replay report as a crash.

#include <cstddef>
#include <cstdint>

#include <clap/clap.h>

namespace kest {
class Kest;
}

namespace kest::fuzz {

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Empty() const { return mPos >= mSize; }
  size_t Remaining() const { return mSize - mPos; }
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64(); // the raw bits, so NaNs and infinities come through
  // Up to n bytes in place; *got says how many.
  const uint8_t* Take(size_t n, size_t* got);

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// A double for a host value or a sample, chosen by the reader: the special
// values a host or a file can hold (NaN, infinities, the extremes, denormals,
// just out of range) as often as raw bits and plain fractions.
double InterestingDouble(ByteReader& in);

// One instance through its plug-in record, initialised; destroyed as a host
// destroys it. The host offers "clap.params" and "clap.thread-check" and
// says every call comes from the main thread.
class Instance {
public:
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Kest& Plugin() { return *mKest; }
  const clap_plugin* Record() const { return mPlugin; }
  template <typename T> const T* Extension(const char* id) const {
    return static_cast<const T*>(mPlugin->get_extension(mPlugin, id));
  }
  // Every parameter back to its default, without any host call.
  void SetDefaults();

private:
  Kest* mKest = nullptr;
  const clap_plugin* mPlugin = nullptr;
};

[[noreturn]] void Fail(const char* format, ...);

// Aborts unless every parameter holds a number inside its range, and every
// switch holds exactly 0 or 1.
void CheckParameters(Kest& kest);
// Aborts unless the host value (normalized for numbers, real for switches)
// is one the parameter can hold.
void CheckHostValue(clap_id id, double value, const char* where);

} // namespace kest::fuzz
