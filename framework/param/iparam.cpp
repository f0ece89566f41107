/*
 * Defines a parameter and converts its value between real units, the 0 to 1 form and text.
 * InitDouble and InitBool both end in Init, which needs the range, step and flags in place before
 * it constrains the default. The normalized setter, the display and the number reader all pass
 * through Constrain, while Set stores what it is given unless that is a NaN. StringToValue leaves
 * number syntax to ParseLeadingDecimal, which stops at a trailing label.
 */
#include "framework/param/iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace iplug {

namespace {

// Names, labels and groups are CLAP name strings of at most 31 characters.
std::string Clip31(const char* s) {
  // Null counts as empty. GetDisplay relies on this limit when it appends the label to its fixed
  // array.
  return std::string(s ? s : "").substr(0, 31);
}

int DisplayPrecisionForStep(double step) {
  // Finds the fewest decimals that write the step exactly: 0.25 scales to 0.25, 2.5, then 25, so
  // the answer is 2. The tolerance absorbs binary rounding.
  for (int d = 0; d < 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled)))
      return d;
  }
  return 6;
}

} // namespace

void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal,
                  double maxVal, double step, const char* label, int flags, const char* group) {
  mType = type;
  mName = Clip31(name);
  mLabel = Clip31(label);
  mGroup = Clip31(group);
  mMin = minVal;
  mMax = maxVal;
  mStep = step;
  mFlags = flags;
  mDisplayPrecision = DisplayPrecisionForStep(step);
  mDefault = Constrain(defaultVal);
  mValue.store(mDefault);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags,
                      const char* group, const char* offText, const char* onText) {
  mOffText = Clip31(offText);
  mOnText = Clip31(onText);
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group);
}

void IParam::Set(double v) {
  if (std::isnan(v))
    return;
  mValue.exchange(v);
}

double IParam::Constrain(double v) const {
  // The grid counts from zero, not from mMin. Snapping comes before clamping because it can leave
  // the range: with step 4 and maximum 10, the value 10 snaps to 12 and is brought back to 10. A
  // stepped parameter needs a non-zero step.
  if (GetStepped())
    v = std::round(v / mStep) * mStep; // std::round: halves away from zero
  // A NaN passes through; Set() refuses it.
  if (v < mMin)
    v = mMin;
  if (v > mMax)
    v = mMax;
  return v;
}

double IParam::ToNormalized(double v) const {
  // Needs mMax above mMin. On a range of -60 to 12, the value -24 gives 36 / 72 = 0.5.
  const double n = (Constrain(v) - mMin) / (mMax - mMin);
  return std::clamp(n, 0.0, 1.0);
}

double IParam::FromNormalized(double n) const {
  return mMin + n * (mMax - mMin);
}

const char* IParam::GetDisplayText(int value) const {
  if (mType != kTypeBool)
    return nullptr;
  return value == 0 ? mOffText.c_str() : value == 1 ? mOnText.c_str() : nullptr;
}

std::string IParam::GetDisplay(double value) const {
  char buffer[128];
  return GetDisplay(value, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool IParam::GetDisplay(double value, char* buffer, size_t bufferSize) const {
  if (!buffer || bufferSize == 0 || std::isnan(value))
    return false;
  const double v = Constrain(value);
  char text[128];
  size_t length = 0;
  const char* valueText = nullptr;
  if (mType == kTypeBool && (v == 0.0 || v == 1.0))
    valueText = GetDisplayText(static_cast<int>(v));
  if (valueText) {
    length = std::strlen(valueText);
    std::memcpy(text, valueText, length);
  } else {
    // to_chars is locale-independent: a German locale still gets "-4.5".
    auto [end, ec] = std::to_chars(text, text + 64, v, std::chars_format::fixed, mDisplayPrecision);
    // A fixed form longer than 64 characters fails here, such as 1e100 with its 101 digits. The
    // rest of the array holds the space and a label of at most 31.
    if (ec != std::errc())
      return false;
    length = static_cast<size_t>(end - text);
    // Anything that rounds to zero shows as "0.0", never "-0.0".
    if (text[0] == '-' && std::strspn(text + 1, "0.") == length - 1) {
      std::memmove(text, text + 1, length - 1);
      --length;
    }
    if (!mLabel.empty()) {
      text[length++] = ' ';
      std::memcpy(text + length, mLabel.data(), mLabel.size());
      length += mLabel.size();
    }
  }
  if (length + 1 > bufferSize)
    return false;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return true;
}

double IParam::StringToValue(const char* text) const {
  if (!text)
    text = "";
  if (mType == kTypeBool) {
    if (mOffText == text)
      return 0.0;
    if (mOnText == text)
      return 1.0;
    return 0.0;
  }
  return Constrain(ParseLeadingDecimal(text));
}

double ParseLeadingDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = (*p++ == '-');
  // from_chars takes neither leading white space nor a plus sign, yet would accept "inf", so the
  // number is delimited by hand and the sign applied last.
  const char* mantissa = p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    ++p;
    ++digits;
  }
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      ++p;
      ++digits;
    }
  }
  if (digits == 0)
    return 0.0;
  const char* end = p;
  bool exponentNegative = false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-')
      exponentNegative = (*q++ == '-');
    // An exponent counts only when a digit follows: "2e+x" reads as 2.
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9')
        ++q;
      end = q;
    }
  }
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(mantissa, end, value, std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range: the exponent's sign says which way.
    bool allZero = true;
    for (const char* c = mantissa; c < end && *c != 'e' && *c != 'E'; ++c)
      if (*c >= '1' && *c <= '9')
        allZero = false;
    // "1e999" becomes infinity here, which StringToValue then constrains to the maximum.
    value = (allZero || exponentNegative) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

} // namespace iplug
