#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace iplug {

// One parameter: its definition, its current value (shared between the audio
// and main threads without locks) and the conversions between value,
// normalized form and text. Values are real units; normalized values map
// linearly onto [0, 1].
//
// A value that is not a number is never stored: Set() keeps the previous
// value, wherever the NaN came from (host event, host text, saved state or a
// control).
class IParam {
public:
  enum EParamType { kTypeNone, kTypeBool, kTypeDouble };

  enum EFlags {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,
    kFlagStepped = 0x2,
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Definition; may allocate. The value starts at the default.
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = kFlagsNone, const char* group = "");
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = kFlagsNone,
                const char* group = "", const char* offText = "off", const char* onText = "on");

  // Any thread, real-time safe.
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  // Stores v as it is (callers constrain); a NaN is ignored.
  void Set(double v);
  void SetNormalized(double n) { Set(Constrain(FromNormalized(n))); }
  void SetToDefault() { Set(mDefault); }

  double Constrain(double v) const;
  double ToNormalized(double v) const;
  double FromNormalized(double n) const;
  double GetNormalized() const { return ToNormalized(Value()); }

  // The host's text for a value: "-4.5 dB", "on". Returns false and writes
  // nothing when the text and its terminating zero do not fit.
  bool GetDisplay(double value, char* buffer, size_t bufferSize) const;
  std::string GetDisplay(double value) const;
  // Reads a text as the host gives it; locale-independent. A switch reads
  // only its value texts; a number takes the longest leading decimal number.
  double StringToValue(const char* text) const;

  EParamType Type() const { return mType; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetLabel() const { return mLabel.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  double GetDefault(bool normalized = false) const {
    return normalized ? ToNormalized(mDefault) : mDefault;
  }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  bool GetCanAutomate() const { return !(mFlags & kFlagCannotAutomate); }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  const char* GetDisplayText(int value) const;

private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
            double step, const char* label, int flags, const char* group);

  std::atomic<double> mValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free);

  EParamType mType = kTypeNone;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = kFlagsNone;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  std::string mOffText;
  std::string mOnText;
};

// Longest leading decimal number of text: white space, an optional sign,
// digits with an optional point, an optional exponent. No "inf", "nan" or
// hexadecimal. Returns 0.0 when there is none. Locale-independent.
double ParseLeadingDecimal(const char* text);

} // namespace iplug
