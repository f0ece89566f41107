/*
 * Turns fuzzer bytes into integers and doubles, builds plug-in instances in this process, and
 * aborts on a parameter value outside a second copy of the ranges. Bytes come through a ByteReader
 * whose position only moves forward, so the order of the reads decides what a byte means. An
 * Instance joins the shared descriptor and the host record, runs init, and is released through its
 * own clap record. The checks look values up in kRanges and end in Fail, which does not return.
 */
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/descriptor.h"
#include "plugin/kest.h"

namespace kest::fuzz {

namespace {

// The ranges as the parameter table gives them, written here again so that
// a wrong range in the plug-in cannot hide itself.
struct Range {
  double min, max;
  bool isSwitch;
};
// Indexed by parameter id. Both checks below spell out the count 10, so a new parameter means a
// change here and in each of them.
constexpr Range kRanges[10] = {
    {-12.0, 18.0, false}, {0.0, 12.0, false},  {-18.0, 12.0, false}, {-18.0, 0.0, false},
    {-24.0, 0.0, false},  {-18.0, 0.0, false}, {1.0, 100.0, false},  {0.0, 1.0, true},
    {0.0, 1.0, true},     {0.0, 1.0, true},
};

// Built on the first call and then shared by all instances of the process.
const clap_plugin_descriptor* Descriptor() {
  static const clap_plugin_descriptor* descriptor = CreateDescriptor();
  return descriptor;
}

const void* HostExtension(const clap_host*, const char* id) {
  static const clap_host_params params = {
      [](const clap_host*, clap_param_rescan_flags) {},
      [](const clap_host*, clap_id, clap_param_clear_flags) {},
      [](const clap_host*) {},
  };
  static const clap_host_thread_check threadCheck = {
      [](const clap_host*) { return true; },
      [](const clap_host*) { return false; },
  };
  if (!std::strcmp(id, CLAP_EXT_PARAMS))
    return &params;
  if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK))
    return &threadCheck;
  return nullptr;
}

const clap_host kHost = {
    CLAP_VERSION_INIT,
    nullptr,
    "Kest fuzz host",
    "Quillfen",
    "",
    "1.0",
    HostExtension,
    [](const clap_host*) {},
    [](const clap_host*) {},
    [](const clap_host*) {},
};

} // namespace

uint8_t ByteReader::U8() {
  return mPos < mSize ? mData[mPos++] : 0;
}

uint16_t ByteReader::U16() {
  return static_cast<uint16_t>(U8() | (U8() << 8));
}

uint32_t ByteReader::U32() {
  return U16() | (static_cast<uint32_t>(U16()) << 16);
}

double ByteReader::F64() {
  // The low 32 bits are read first, then the high ones.
  uint64_t bits = U32();
  bits |= static_cast<uint64_t>(U32()) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

const uint8_t* ByteReader::Take(size_t n, size_t* got) {
  *got = n < Remaining() ? n : Remaining();
  const uint8_t* p = mData + mPos;
  // The step is cut to what is left, so mPos stops at mSize and Remaining() cannot wrap.
  mPos += *got;
  return p;
}

double InterestingDouble(ByteReader& in) {
  using L = std::numeric_limits<double>;
  static const double kSpecial[] = {
      L::quiet_NaN(),
      -L::quiet_NaN(),
      L::infinity(),
      -L::infinity(),
      L::max(),
      -L::max(),
      L::denorm_min(),
      -L::denorm_min(),
      L::min(),
      0.0,
      -0.0,
      1.0,
      -1.0,
      0.5,
      0.49999999999999994,
      1.0000000000000002,
      -1e-300,
      2.0,
      1e300,
      3.4028234663852886e38,
      1e-45,
  };
  const uint8_t kind = in.U8();
  // Of 256 kinds, 96 pick a special value, 80 raw bits and 80 a fraction. The table has 21
  // entries, so kind 21 wraps to the first NaN again.
  if (kind < 96)
    return kSpecial[kind % (sizeof kSpecial / sizeof kSpecial[0])];
  if (kind < 176)
    return in.F64();
  // A fraction in [-0.5, 1.5]: mostly inside the host range, a little beyond.
  return -0.5 + 2.0 * in.U16() / 65535.0;
}

Instance::Instance() {
  mKest = new Kest(Descriptor(), &kHost);
  mPlugin = mKest->GetClapPlugin();
  if (!mPlugin->init(mPlugin))
    Fail("init failed");
}

Instance::~Instance() {
  mPlugin->destroy(mPlugin);
}

void Instance::SetDefaults() {
  for (int i = 0; i < mKest->NParams(); ++i)
    mKest->GetParam(i)->SetToDefault();
}

void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("fuzz check failed: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

void CheckParameters(Kest& kest) {
  if (kest.NParams() != 10)
    Fail("%d parameters", kest.NParams());
  for (int i = 0; i < 10; ++i) {
    const double v = kest.GetParam(i)->Value();
    const Range& r = kRanges[i];
    // NaN needs its own test, since both comparisons are false for it.
    if (std::isnan(v) || v < r.min || v > r.max)
      Fail("parameter %d holds %.17g, outside [%g, %g]", i, v, r.min, r.max);
    if (r.isSwitch && v != 0.0 && v != 1.0)
      Fail("switch %d holds %.17g", i, v);
  }
}

void CheckHostValue(clap_id id, double value, const char* where) {
  // Must come first: id indexes kRanges below.
  if (id >= 10)
    Fail("%s: parameter id %u", where, id);
  if (std::isnan(value) || value < 0.0 || value > 1.0)
    Fail("%s: host value %.17g for parameter %u", where, value, id);
  if (kRanges[id].isSwitch && value != 0.0 && value != 1.0)
    Fail("%s: switch %u host value %.17g", where, id, value);
}

} // namespace kest::fuzz
