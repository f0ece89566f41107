// Fuzz target: "clap.params" text_to_value with any text, then value_to_text
// of the result into buffers of any size. A value read from text is one the
// parameter can hold, prints, and reads back to within half a display digit;
// no text is written past its buffer.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "plugin/kest.h"
#include "support/clap_test_host.h"

namespace {

using namespace kest::fuzz;

// The real value of a host value (normalized for numbers).
double Real(const iplug::IParam& param, double hostValue) {
  if (param.Type() == iplug::IParam::kTypeBool)
    return hostValue;
  return param.GetMin() + hostValue * (param.GetMax() - param.GetMin());
}

// value_to_text into a heap buffer of exactly `size` bytes, so that a write
// past it is caught.
bool ToText(const clap_plugin_params* params, const clap_plugin* plugin, clap_id id, double v,
            size_t size, std::string* text) {
  std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
  const bool ok = params->value_to_text(plugin, id, v, buffer.get(), static_cast<uint32_t>(size));
  if (ok) {
    const size_t length = strnlen(buffer.get(), size);
    if (length >= size)
      Fail("value_to_text left no terminating zero in %zu bytes", size);
    *text = buffer.get();
  }
  return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Instance instance;
  instance.SetDefaults();
  const clap_plugin* plugin = instance.Record();
  const auto* params = instance.Extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  if (!params)
    Fail("no params extension");

  ByteReader reader(data, size);
  const clap_id id = reader.U8() % 12; // 10 and 11 do not exist
  const size_t bufferSize = reader.U8() % 48;
  size_t got = 0;
  const uint8_t* bytes = reader.Take(reader.Remaining(), &got);
  const std::string text(reinterpret_cast<const char*>(bytes),
                         got); // up to the first zero, as C reads it

  double v = -12345.0;
  const bool ok = params->text_to_value(plugin, id, text.c_str(), &v);
  if (id >= 10) {
    if (ok)
      Fail("text_to_value accepted parameter %u", id);
    return 0;
  }
  if (!ok)
    return 0; // refusing a text is allowed; leaving a bad value is not
  CheckHostValue(id, v, "text_to_value");

  const iplug::IParam& param = *instance.Plugin().GetParam(static_cast<int>(id));
  std::string printed;
  if (!ToText(params, plugin, id, v, CLAP_NAME_SIZE, &printed))
    Fail("value_to_text refused %.17g for parameter %u", v, id);
  double back = -12345.0;
  if (!params->text_to_value(plugin, id, printed.c_str(), &back))
    Fail("text_to_value refused its own text \"%s\"", printed.c_str());
  CheckHostValue(id, back, "text_to_value of value_to_text");
  const double slack = param.Type() == iplug::IParam::kTypeBool ? 0.0 : 0.05 + 1e-9;
  if (std::fabs(Real(param, back) - Real(param, v)) > slack)
    Fail("\"%s\" reads back as %.17g, not %.17g", printed.c_str(), back, v);

  // A smaller buffer takes the whole text or nothing.
  std::string small;
  if (ToText(params, plugin, id, v, bufferSize, &small) && small != printed)
    Fail("\"%s\" in %zu bytes, \"%s\" in a full buffer", small.c_str(), bufferSize,
         printed.c_str());

  // The value as a host event keeps the parameter in range.
  kest::test::InputEvents in;
  in.AddParamValue(id, v);
  const clap_output_events out{
      nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};
  params->flush(plugin, in.List(), &out);
  CheckParameters(instance.Plugin());
  double current = -12345.0;
  if (!params->get_value(plugin, id, &current))
    Fail("get_value failed");
  CheckHostValue(id, current, "get_value");
  return 0;
}
