// The saved state through "clap.state", as a host saves and restores an
// instance: ten little-endian doubles of real values, nothing else.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

namespace kest::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Values = std::array<double, 10>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Listed in parameter id order, which is also the order of the fields in a state, so index i here,
// id i in Send and bytes 8*i to 8*i+7 all mean the same parameter.
const Values kDefaults = {0.0, 2.0, 0.0, -1.5, -4.5, -1.0, 15.0, 1.0, 1.0, 0.0};

// The state of a new instance, byte for byte.
const Bytes kDefaultState = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // In Gain 0.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, // Knee 2.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Out Gain 0.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0xbf, // Clip Threshold -1.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xc0, // Threshold -4.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf, // Ceiling -1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2e, 0x40, // Release 15.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, // Clipper enabled 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, // Limiter enabled 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Constant gain 0.0
};

// Shifts pick out the bytes, lowest first, so the result is little-endian whatever the byte order
// of the machine. 2.0 has the bits 0x4000000000000000 and gives seven 0x00 bytes, then 0x40.
Bytes Encode(const Values& values) {
  Bytes bytes;
  for (double v : values) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int b = 0; b < 8; ++b)
      bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

// Reads whole fields only. 79 bytes give nine values and leave the tenth at 0.0, and bytes past
// the 80th are ignored.
Values Decode(const Bytes& bytes) {
  Values values{};
  for (size_t i = 0; i < values.size() && 8 * (i + 1) <= bytes.size(); ++i) {
    uint64_t bits = 0;
    // The cast to 64 bits has to come before the shift: a uint8_t is promoted to int, which is too
    // narrow for shifts of 32 and more.
    for (int b = 0; b < 8; ++b)
      bits |= static_cast<uint64_t>(bytes[8 * i + static_cast<size_t>(b)]) << (8 * b);
    values[i] = std::bit_cast<double>(bits);
  }
  return values;
}

// An output stream that takes at most `perCall` bytes a call and, from the
// call numbered `failAt` (0-based) on, returns `failWith` instead.
struct WriteStream {
  Bytes mBytes;
  size_t mPerCall = SIZE_MAX;
  // A negative value means that no call fails.
  int mFailAt = -1;
  int64_t mFailWith = 0;
  int mCalls = 0;
  // The context points at this very object, so a stream must be used where it was made; a copy
  // would still write into the first one.
  clap_ostream mStream{this, Write};

  static int64_t Write(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto* self = static_cast<WriteStream*>(s->ctx);
    // Counted before the failure check, so mCalls includes the calls that fail.
    const int call = self->mCalls++;
    if (self->mFailAt >= 0 && call >= self->mFailAt)
      return self->mFailWith;
    const size_t n = std::min<uint64_t>(size, self->mPerCall);
    const auto* p = static_cast<const uint8_t*>(buffer);
    self->mBytes.insert(self->mBytes.end(), p, p + n);
    return static_cast<int64_t>(n);
  }
};

// An input stream over `bytes` that hands out at most `perCall` bytes a call
// and, from the call numbered `failAt` on, returns `failWith`.
struct ReadStream {
  Bytes mBytes;
  size_t mPerCall = SIZE_MAX;
  int mFailAt = -1;
  int64_t mFailWith = -1;
  int mCalls = 0;
  size_t mPosition = 0;
  // The largest size passed to Read, failing calls included; it shows whether the reader keeps its
  // requests bounded.
  uint64_t mLargestAsk = 0;
  clap_istream mStream{this, Read};

  explicit ReadStream(Bytes b) : mBytes(std::move(b)) {}

  static int64_t Read(const clap_istream* s, void* buffer, uint64_t size) {
    auto* self = static_cast<ReadStream*>(s->ctx);
    const int call = self->mCalls++;
    self->mLargestAsk = std::max(self->mLargestAsk, size);
    if (self->mFailAt >= 0 && call >= self->mFailAt)
      return self->mFailWith;
    // Once everything is handed out the last term is 0, so further calls return 0, which means end
    // of stream.
    const size_t n =
        std::min<uint64_t>({size, self->mPerCall, self->mBytes.size() - self->mPosition});
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (n > 0)
      std::memcpy(buffer, self->mBytes.data() + self->mPosition, n);
    self->mPosition += n;
    return static_cast<int64_t>(n);
  }
};

// Each test gets a fresh module, host and plug-in instance. TearDown runs before the members are
// destroyed, so the instance goes while its module and host still exist.
class StateTest : public ::testing::Test {
protected:
  PluginModule mModule{KestModulePath()};
  TestHost mHost;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_state* mState = nullptr;
  const clap_plugin_params* mParams = nullptr;

  void SetUp() override {
    ASSERT_TRUE(mModule.Loaded()) << mModule.Error();
    mPlugin = mModule.Create(mHost);
    ASSERT_NE(mPlugin, nullptr);
    mState = static_cast<const clap_plugin_state*>(mPlugin->get_extension(mPlugin, CLAP_EXT_STATE));
    mParams =
        static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    ASSERT_NE(mState, nullptr);
    ASSERT_NE(mParams, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp has failed, and then there may be no instance.
    if (mPlugin)
      mPlugin->destroy(mPlugin);
  }

  Bytes Save() {
    WriteStream out;
    // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(mState->save(mPlugin, &out.mStream));
    return out.mBytes;
  }
  // The real values, as a save reports them.
  Values Current() { return Decode(Save()); }
  bool Load(const Bytes& bytes) {
    ReadStream in(bytes);
    return mState->load(mPlugin, &in.mStream);
  }
  // Sets a parameter as host automation does (normalized for numbers).
  void Send(clap_id id, double hostValue) {
    // Events go through flush, so no audio processing is needed. With 0.25 for Threshold, whose
    // range is -24 to 0, the real value becomes -24 + 0.25 * 24 = -18.
    InputEvents in;
    in.AddParamValue(id, hostValue);
    OutputEvents out;
    mParams->flush(mPlugin, in.List(), out.List());
  }
};

void ExpectSameBits(const Values& actual, const Values& expected) {
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(actual[i]), std::bit_cast<uint64_t>(expected[i]))
        << "parameter " << i << ": " << actual[i] << " instead of " << expected[i];
}

TEST_F(StateTest, NewInstanceSavesTheDefaults) {
  EXPECT_EQ(Save(), kDefaultState);
  // Ties the two hand-written tables together and checks Decode against literal bytes, not just
  // against Encode.
  ExpectSameBits(Decode(kDefaultState), kDefaults);
}

TEST_F(StateTest, RoundTripRestoresEveryValueExactlyAndAsksForARescan) {
  const Bytes saved = Save();
  // Change every parameter through host automation.
  for (clap_id id = 0; id < 7; ++id)
    Send(id, 0.123 + 0.1 * id);
  // The last three are switches, each sent the opposite of its default.
  Send(7, 0.0);
  Send(8, 0.0);
  Send(9, 1.0);
  const Values changed = Current();
  // Without a real change in every parameter, the restore below could pass for one that was never
  // loaded.
  for (size_t i = 0; i < 10; ++i)
    EXPECT_NE(changed[i], kDefaults[i]) << "parameter " << i;
  ASSERT_EQ(mHost.mRescans, 0);

  EXPECT_TRUE(Load(saved));
  EXPECT_EQ(Save(), saved);
  EXPECT_EQ(mHost.mRescans, 1);
  EXPECT_EQ(mHost.mLastRescanFlags, static_cast<uint32_t>(CLAP_PARAM_RESCAN_VALUES));

  // Values off the parameters' step grid come back to the last bit too.
  const Values odd = {
      -11.999999999, 1.0e-300, 11.5 + 1.0e-12, -17.0 / 3.0, -23.9, -0.1, 99.999, 0.0, 1.0, 1.0};
  EXPECT_TRUE(Load(Encode(odd)));
  ExpectSameBits(Current(), odd);
  EXPECT_EQ(mHost.mRescans, 2);
  // The host sees the same values through the params extension.
  double v = 0.0;
  ASSERT_TRUE(mParams->get_value(mPlugin, 4, &v));
  // get_value reports the normalized position in the range, here 0.1 / 24 or about 0.0042. The
  // comparison allows for rounding, as the plug-in may compute it in another order.
  EXPECT_DOUBLE_EQ(v, (-23.9 + 24.0) / 24.0);
  ASSERT_TRUE(mParams->get_value(mPlugin, 9, &v));
  EXPECT_EQ(v, 1.0);
}

// A state is judged by its whole fields. Extra bytes are ignored and the load succeeds; a short
// state makes load return false, yet the fields that arrived whole are still applied. So 79 bytes
// set parameters 0 to 8 and leave 9 at its default.
TEST_F(StateTest, LongAndShortStates) {
  const Values loaded = {3.0, 4.0, -5.0, -6.0, -7.0, -8.0, 50.0, 0.0, 0.0, 1.0};
  const Bytes full = Encode(loaded);
  Bytes longer = full;
  for (int i = 0; i < 16; ++i)
    longer.push_back(static_cast<uint8_t>(0xA5 ^ i));
  Bytes huge = full;
  huge.resize(100000, 0xFF); // 0xFF... read as doubles would be NaN
  const Bytes short79(full.begin(), full.begin() + 79);
  const Bytes short8(full.begin(), full.begin() + 8);
  const Bytes short7(full.begin(), full.begin() + 7);

  struct Case {
    const char* name;
    const Bytes* bytes;
    bool result;
    int fieldsSet; // parameters 0 .. fieldsSet-1 take the loaded values
  };
  const Case cases[] = {
      {"80 bytes", &full, true, 10},     {"96 bytes", &longer, true, 10},
      {"100000 bytes", &huge, true, 10}, {"79 bytes", &short79, false, 9},
      {"8 bytes", &short8, false, 1},    {"7 bytes", &short7, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and instance for each case, so that untouched parameters are at their defaults
    // and the rescan count starts at zero.
    TestHost caseHost;
    const clap_plugin* p = mModule.Create(caseHost);
    ASSERT_NE(p, nullptr);
    auto* st = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    ReadStream in(*c.bytes);
    EXPECT_EQ(st->load(p, &in.mStream), c.result);
    // However long the stream is, a single read asks for no more than 256 bytes.
    EXPECT_LE(in.mLargestAsk, 256u);
    WriteStream out;
    ASSERT_TRUE(st->save(p, &out.mStream));
    const Values now = Decode(out.mBytes);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(now[i], i < c.fieldsSet ? loaded[i] : kDefaults[i]) << "parameter " << i;
    // Only a complete state asks the host to rescan.
    EXPECT_EQ(caseHost.mRescans, c.result ? 1 : 0);
    EXPECT_EQ(caseHost.mRequestCallbacks, 0);
    p->destroy(p);
  }
}

TEST_F(StateTest, EmptyStreamChangesNothing) {
  // Moves Threshold off its default, so that a load which reset the parameters would be noticed.
  Send(4, 0.25);
  const Bytes before = Save();
  EXPECT_FALSE(Load({}));
  EXPECT_EQ(Save(), before);
  EXPECT_EQ(mHost.mRescans, 0);
}

TEST_F(StateTest, FieldsAreConstrained) {
  struct Case {
    const char* name;
    size_t index;
    double field;
    double stored;
  };
  // Numbers are clamped to their range, infinities included. Switches end up at 0 or 1: 0.5 rounds
  // up to 1, 1.5 is limited to 1 and -0.7 gives 0. Ceiling ends at 0.0, so even the smallest
  // positive double lies outside it.
  const Case cases[] = {
      {"Threshold -30", 4, -30.0, -24.0},
      {"Release 200", 6, 200.0, 100.0},
      {"Clipper enabled 0.7", 7, 0.7, 1.0},
      {"Clipper enabled 0.5 (half away from zero)", 7, 0.5, 1.0},
      {"Clipper enabled 0.49", 7, 0.49, 0.0},
      {"Limiter enabled -0.7", 8, -0.7, 0.0},
      {"Constant gain 1.5", 9, 1.5, 1.0},
      {"In Gain +inf", 0, kInf, 18.0},
      {"Out Gain -inf", 2, -kInf, -18.0},
      {"Knee -1e300", 1, -1e300, 0.0},
      {"Ceiling smallest denormal", 5, std::numeric_limits<double>::denorm_min(), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Values fields = kDefaults;
    fields[c.index] = c.field;
    // A field out of range is corrected, not treated as an error, so load still returns true.
    EXPECT_TRUE(Load(Encode(fields)));
    Values expected = kDefaults;
    expected[c.index] = c.stored;
    // A save right after writes the constrained values.
    ExpectSameBits(Current(), expected);
  }

  // Several at once, as a save reads them back.
  Values fields = kDefaults;
  fields[4] = -30.0;
  fields[6] = 200.0;
  fields[7] = 0.7;
  Send(7, 0.0); // so "on" is a change
  EXPECT_TRUE(Load(Encode(fields)));
  Values expected = kDefaults;
  expected[4] = -24.0;
  expected[6] = 100.0;
  expected[7] = 1.0;
  EXPECT_EQ(Save(), Encode(expected));
}

TEST_F(StateTest, ConstantGainDoesNotLinkALoad) {
  // With Constant gain on, a load still takes Threshold and Ceiling just as stored. The distance
  // between them is 19 in the first state and 6 in the second, so a link that preserved it would
  // show up.
  Values fields = kDefaults;
  fields[9] = 1.0;
  fields[4] = -20.0;
  fields[5] = -1.0;
  EXPECT_TRUE(Load(Encode(fields)));
  ExpectSameBits(Current(), fields);
  // Moving only "Threshold" in a second state leaves "Ceiling" where it is.
  fields[4] = -24.0;
  fields[5] = -18.0;
  EXPECT_TRUE(Load(Encode(fields)));
  ExpectSameBits(Current(), fields);
}

// A NaN field is skipped on its own: load succeeds, the other eight fields are applied, and
// Threshold and Clipper enabled keep the values they had before.
TEST_F(StateTest, NotANumberKeepsThatParameter) {
  Send(4, 0.25); // Threshold -18
  Values before = Current();
  Values fields = {1.0, 3.0, -2.0, -3.0, kNaN, -2.0, 20.0, kNaN, 0.0, 1.0};
  EXPECT_TRUE(Load(Encode(fields)));
  Values expected = fields;
  expected[4] = before[4];
  expected[7] = before[7];
  ExpectSameBits(Current(), expected);
  EXPECT_EQ(mHost.mRescans, 1);

  // A NaN with a sign and payload is as much a NaN.
  fields = kDefaults;
  // The sign bit is set, the exponent is all ones and the mantissa is not zero, which makes it a
  // NaN, and a signaling one since the top mantissa bit is clear.
  fields[6] = std::bit_cast<double>(uint64_t{0xFFF4000000000001});
  EXPECT_TRUE(Load(Encode(fields)));
  // 20.0 came with the first load. The default is 15.0, so this tells keeping the value from
  // resetting it.
  EXPECT_EQ(Current()[6], 20.0); // from the state before
}

TEST_F(StateTest, LoadReadsSmallPiecesUntilTheEnd) {
  const Values fields = {3.0, 4.0, -5.0, -6.0, -7.0, -8.0, 50.0, 0.0, 0.0, 1.0};
  // Pieces of 1, 3 and 7 bytes split fields across reads, 80 delivers the state in one piece, and
  // 256 is more than there is.
  for (size_t perCall : {size_t{1}, size_t{3}, size_t{7}, size_t{80}, size_t{256}}) {
    SCOPED_TRACE(perCall);
    // Takes In Gain away from the 3.0 that the previous pass loaded, so each pass has something to
    // restore.
    Send(0, 0.0);
    ReadStream in(Encode(fields));
    in.mPerCall = perCall;
    EXPECT_TRUE(mState->load(mPlugin, &in.mStream));
    EXPECT_EQ(in.mPosition, 80u);
    ExpectSameBits(Current(), fields);
  }
}

// A read error differs from an early end: after an end the whole fields received are applied,
// after an error none are. The values can therefore be applied only once the stream has ended
// without an error.
TEST_F(StateTest, ReadErrorChangesNothing) {
  Send(4, 0.25);
  const Bytes before = Save();
  const Values fields = {3.0, 4.0, -5.0, -6.0, -7.0, -8.0, 50.0, 0.0, 0.0, 1.0};
  struct Case {
    const char* name;
    size_t perCall;
    int failAt;
    int64_t failWith;
  };
  // The third case fails even when all 80 bytes are already there, so the end has to be seen. In
  // the last, the low 32 bits of INT64_MIN are zero; a result narrowed to 32 bits would look like
  // an end of stream after 40 bytes.
  const Case cases[] = {
      {"first read fails", 256, 0, -1},
      {"after 40 bytes", 40, 1, -1},
      {"after the whole state, in place of the end", 256, 1, -1},
      {"large negative", 8, 5, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadStream in(Encode(fields));
    in.mPerCall = c.perCall;
    in.mFailAt = c.failAt;
    in.mFailWith = c.failWith;
    EXPECT_FALSE(mState->load(mPlugin, &in.mStream));
    EXPECT_EQ(Save(), before);
  }
  EXPECT_EQ(mHost.mRescans, 0);
  EXPECT_EQ(mHost.mRequestCallbacks, 0);
}

TEST_F(StateTest, SaveContinuesPartialWrites) {
  const Bytes whole = Save();
  for (size_t perCall : {size_t{1}, size_t{3}, size_t{79}}) {
    SCOPED_TRACE(perCall);
    WriteStream out;
    out.mPerCall = perCall;
    EXPECT_TRUE(mState->save(mPlugin, &out.mStream));
    EXPECT_EQ(out.mBytes, whole);
    // The rounded-up quotient, 80, 27 and 2 calls: each call offers enough of the remainder to
    // fill the piece, and none follows the last byte.
    EXPECT_EQ(out.mCalls, static_cast<int>((80 + perCall - 1) / perCall));
  }
}

// For a write, 0 is a failure as well, unlike a read, where it marks the end.
TEST_F(StateTest, SaveFailsOnAWriteOfZeroOrLess) {
  struct Case {
    const char* name;
    size_t perCall;
    int failAt;
    int64_t failWith;
    size_t written; // what stays written
  };
  // The bytes left are perCall times failAt: with 10 a call and failure from call 3 on, calls 0 to
  // 2 have written 30.
  const Case cases[] = {
      {"0 at once", 80, 0, 0, 0},
      {"-1 at once", 80, 0, -1, 0},
      {"0 after 30 bytes", 10, 3, 0, 30},
      {"-1 after 79 bytes", 79, 1, -1, 79},
      {"large negative", 16, 2, INT64_MIN, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStream out;
    out.mPerCall = c.perCall;
    out.mFailAt = c.failAt;
    out.mFailWith = c.failWith;
    EXPECT_FALSE(mState->save(mPlugin, &out.mStream));
    EXPECT_EQ(out.mCalls, c.failAt + 1); // no retry after a failure
    // What was accepted before the failure must be the exact start of the state, with nothing
    // skipped or repeated.
    EXPECT_EQ(out.mBytes, Bytes(kDefaultState.begin(), kDefaultState.begin() + c.written));
  }
}

TEST_F(StateTest, WorksWhileActiveAndWithoutHostParams) {
  // A host without "clap.params" still loads; it cannot be asked to rescan.
  TestHost bare;
  bare.mOfferParams = false;
  const clap_plugin* p = mModule.Create(bare);
  ASSERT_NE(p, nullptr);
  auto* st = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
  // The instance is active but process is never called, so both load and save must work without
  // waiting for an audio block.
  ASSERT_TRUE(p->activate(p, 48000.0, 1, 512));
  Values fields = kDefaults;
  fields[0] = 6.0;
  ReadStream in(Encode(fields));
  EXPECT_TRUE(st->load(p, &in.mStream));
  WriteStream out;
  EXPECT_TRUE(st->save(p, &out.mStream));
  EXPECT_EQ(out.mBytes, Encode(fields));
  EXPECT_EQ(bare.mRescans, 0);
  // CLAP requires an instance to be deactivated before it is destroyed.
  p->deactivate(p);
  p->destroy(p);
}

TEST_F(StateTest, RescanWaitsForTheMainThreadWhenTheHostCannotTell) {
  // Without "clap.thread-check" the plug-in cannot know it is on the main
  // thread, so it asks for a callback and rescans from there.
  TestHost quiet;
  quiet.mOfferThreadCheck = false;
  const clap_plugin* p = mModule.Create(quiet);
  ASSERT_NE(p, nullptr);
  auto* st = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
  // These are the values the instance already has; a complete load asks for a rescan even when
  // nothing changes.
  ReadStream in(kDefaultState);
  EXPECT_TRUE(st->load(p, &in.mStream));
  EXPECT_EQ(quiet.mRescans, 0);
  EXPECT_EQ(quiet.mRequestCallbacks, 1);
  // The test plays the host here and answers the request itself; until then the rescan stays
  // pending.
  p->on_main_thread(p);
  EXPECT_EQ(quiet.mRescans, 1);
  EXPECT_EQ(quiet.mLastRescanFlags, static_cast<uint32_t>(CLAP_PARAM_RESCAN_VALUES));
  p->destroy(p);
}

} // namespace
} // namespace kest::test
