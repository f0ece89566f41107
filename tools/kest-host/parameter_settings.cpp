/*
 * Turns NAME=VALUE assignments into host values, sends them to the plug-in and reads parameters
 * back through their texts. ReadParams gathers every readable parameter with its texts, FindParam
 * picks one by name, and ReadValue interprets the request using the unit and step texts gathered.
 * ResolveSettings throws at the first bad assignment, so no value is sent until ApplySettings
 * flushes the complete list. ReadParameter shares the lookup but parses the current value and the
 * range out of the texts.
 */
#include "parameter_settings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "event_lists.h"
#include "failure.h"
#include "parameter_texts.h"
#include "plugin_instance.h"

namespace kest_host {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A leading decimal number, independent of the locale; rest is what follows it.
std::optional<double> LeadingNumber(const std::string& text, std::string* rest = nullptr) {
  const std::string trimmed = Trim(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // from_chars does not accept a leading plus sign, so "+3" needs it skipped here.
  if (begin != end && *begin == '+')
    ++begin;
  double value = 0.0;
  // "-6 dB" gives -6 and leaves "dB" as the rest. Words such as "inf" also parse, so callers that
  // need a finite number must check for it.
  const auto [next, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (error != std::errc())
    return std::nullopt;
  if (rest)
    *rest = Trim(std::string(next, end));
  return value;
}

// stepValues and stepTexts run in parallel: the same index is the same step. Both stay empty when
// the parameter is not stepped or its range is too wide to list.
struct ParamEntry {
  clap_param_info info;
  std::string defaultText, minText, maxText;
  std::string unit;               // what follows the number in the plug-in's texts
  std::vector<double> stepValues; // stepped parameters: every value in range
  std::vector<std::string> stepTexts;
  bool numericTexts = true; // the plug-in's texts start with a number
};

std::vector<ParamEntry> ReadParams(const PluginInstance& instance) {
  std::vector<ParamEntry> entries;
  const clap_plugin_params* params = instance.Params();
  if (!params)
    return entries;
  const uint32_t count = params->count(instance.Plugin());
  for (uint32_t i = 0; i < count; ++i) {
    ParamEntry entry{};
    // A parameter whose info cannot be read is left out, so a position in entries need not be the
    // plug-in's index.
    if (!params->get_info(instance.Plugin(), i, &entry.info))
      continue;
    entry.info.name[sizeof entry.info.name - 1] = '\0';
    const clap_param_info& p = entry.info;
    entry.defaultText = ValueText(instance, p.id, p.default_value);
    entry.minText = ValueText(instance, p.id, p.min_value);
    entry.maxText = ValueText(instance, p.id, p.max_value);
    // The default's text stands for all of them: "-6.0 dB" sets the unit to "dB", while "off"
    // marks the texts as words.
    std::string rest;
    if (LeadingNumber(entry.defaultText, &rest))
      entry.unit = rest;
    else
      entry.numericTexts = false;
    // Bounds the work to at most 1001 texts per parameter. A range of 0 to 3 lists four steps;
    // infinite ends would never finish the loop.
    if ((p.flags & CLAP_PARAM_IS_STEPPED) && std::isfinite(p.min_value) &&
        std::isfinite(p.max_value) && p.max_value - p.min_value <= 1000) {
      for (double v = std::ceil(p.min_value); v <= p.max_value; v += 1.0) {
        entry.stepValues.push_back(v);
        entry.stepTexts.push_back(ValueText(instance, p.id, v));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ValidNames(const std::vector<ParamEntry>& entries) {
  std::string text = "valid names:";
  for (size_t i = 0; i < entries.size(); ++i)
    text += std::string(i ? ", " : " ") + "\"" + entries[i].info.name + "\"";
  return entries.empty() ? "the plug-in has no parameters" : text;
}

std::string Examples(const ParamEntry& entry) {
  // Step texts are offered only when they are words; numeric steps are described by their range
  // instead.
  if (!entry.stepTexts.empty() && !entry.numericTexts) {
    std::string text;
    for (size_t i = 0; i < entry.stepTexts.size(); ++i)
      text += std::string(i ? " or " : "") + "\"" + entry.stepTexts[i] + "\"";
    return text;
  }
  return "a number such as \"" + entry.defaultText + "\", from " + entry.minText + " to " +
         entry.maxText;
}

const ParamEntry* FindParam(const std::vector<ParamEntry>& entries, const std::string& name) {
  // Exact spelling wins first, so "Gain" and "gain" can both be reached in one plug-in, while
  // "GAIN" would match both and find neither.
  for (const ParamEntry& entry : entries)
    if (name == entry.info.name)
      return &entry;
  const ParamEntry* found = nullptr;
  for (const ParamEntry& entry : entries) {
    if (SameLetters(name, entry.info.name)) {
      if (found)
        return nullptr; // ambiguous without the exact spelling
      found = &entry;
    }
  }
  return found;
}

// The host value for text, or nothing when it is no value of this parameter.
std::optional<double> ReadValue(const PluginInstance& instance, const ParamEntry& entry,
                                const std::string& text, bool& outsideRange) {
  const clap_plugin_params* params = instance.Params();
  const clap_id id = entry.info.id;
  // A conversion that succeeds with an infinite or NaN result counts as refused, so no such value
  // gets into a setting.
  auto toValue = [&](const std::string& t) -> std::optional<double> {
    double value = 0.0;
    if (!params->text_to_value(instance.Plugin(), id, t.c_str(), &value) || !std::isfinite(value))
      return std::nullopt;
    return value;
  };

  // One of the plug-in's own texts for a stepped value ("on", "off").
  for (size_t i = 0; i < entry.stepTexts.size(); ++i) {
    // Step texts are tried before numbers. The plug-in's own conversion is preferred, and the
    // listed step value serves when it cannot read back its own text.
    if (SameLetters(text, entry.stepTexts[i])) {
      if (auto value = toValue(entry.stepTexts[i]))
        return value;
      return entry.stepValues[i];
    }
  }

  std::string rest;
  const std::optional<double> number = LeadingNumber(text, &rest);
  if (!number || !std::isfinite(*number))
    return std::nullopt;
  // With the unit "dB", both "-6" and "-6 db" pass, but "-6 ms" is refused instead of being taken
  // as -6.
  if (!rest.empty() && !(entry.numericTexts && SameLetters(rest, entry.unit)))
    return std::nullopt;

  if (!entry.numericTexts) {
    // Texts are words: a number is the stepped value itself (1 for "on").
    for (double step : entry.stepValues)
      if (*number == step)
        return step;
    return std::nullopt;
  }

  // The comparison is made in the unit of the texts, since the host range may use another scale.
  // With texts from "-24 dB" to "0 dB", "-30" sets the flag but still goes to text_to_value. An
  // end whose text has no number sets no limit.
  const std::optional<double> low = LeadingNumber(entry.minText);
  const std::optional<double> high = LeadingNumber(entry.maxText);
  outsideRange = (low && *number < *low) || (high && *number > *high);
  return toValue(text);
}

} // namespace

std::vector<ParameterSetting> ResolveSettings(const PluginInstance& instance,
                                              const std::vector<std::string>& assignments) {
  std::vector<ParameterSetting> settings;
  if (assignments.empty())
    return settings;
  const std::vector<ParamEntry> entries = ReadParams(instance);
  // ReadValue uses the params extension without a null check and relies on this one.
  if (!instance.Params())
    throw UsageError("--set: the plug-in offers no parameters");

  for (const std::string& assignment : assignments) {
    // The first equals sign splits, so later ones belong to the value: "A=b=c" is the name "A" and
    // the value "b=c".
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
      throw UsageError("--set expects NAME=VALUE, got \"" + assignment + "\"\n" +
                       ValidNames(entries));
    const std::string name = Trim(assignment.substr(0, equals));
    const std::string value = Trim(assignment.substr(equals + 1));
    const ParamEntry* entry = FindParam(entries, name);
    if (!entry)
      throw UsageError("--set: unknown parameter \"" + name + "\"\n" + ValidNames(entries));

    ParameterSetting setting;
    setting.id = entry->info.id;
    setting.cookie = entry->info.cookie;
    setting.name = entry->info.name;
    setting.request = value;
    const std::optional<double> hostValue =
        value.empty() ? std::nullopt : ReadValue(instance, *entry, value, setting.outsideRange);
    if (!hostValue)
      throw UsageError("--set: cannot read \"" + value + "\" as a value of \"" + setting.name +
                       "\"; give " + Examples(*entry) + "\n" + ValidNames(entries));
    setting.value = *hostValue;
    // A name given twice yields two settings, kept in the order given.
    settings.push_back(std::move(setting));
  }
  return settings;
}

ParameterReading ReadParameter(const PluginInstance& instance, const std::string& name) {
  const std::vector<ParamEntry> entries = ReadParams(instance);
  const ParamEntry* entry = FindParam(entries, name);
  if (!entry)
    throw UsageError("the plug-in has no parameter \"" + name + "\"; " + ValidNames(entries));
  double current = entry->info.default_value;
  // Finding an entry proves that the extension exists, because ReadParams returns none without it.
  // The default stands if the call writes nothing.
  instance.Params()->get_value(instance.Plugin(), entry->info.id, &current);
  const std::optional<double> value = LeadingNumber(ValueText(instance, entry->info.id, current));
  const std::optional<double> low = LeadingNumber(entry->minText);
  const std::optional<double> high = LeadingNumber(entry->maxText);
  // Negating the comparison also rejects a NaN end, and equal ends are refused because they span
  // no range.
  if (!value || !low || !high || !(*low < *high))
    throw UsageError("the plug-in's \"" + name + "\" is not a number with a range");
  return {entry->info.name, *value, *low, *high};
}

void ApplySettings(PluginInstance& instance, std::vector<ParameterSetting>& settings) {
  if (settings.empty())
    return;
  // Not checked for null: a non-empty list from ResolveSettings implies the extension was there.
  const clap_plugin_params* params = instance.Params();
  ParamValueEvents in;
  DiscardedOutputEvents out;
  for (const ParameterSetting& setting : settings)
    in.Add(setting.id, setting.value, setting.cookie);
  params->flush(instance.Plugin(), in.List(), out.List());
  instance.ServiceMainThread();
  // Read back only after the whole batch was flushed, so each text shows the value held at the
  // end, which may differ from the one sent. setting.value keeps the value sent.
  for (ParameterSetting& setting : settings) {
    double value = setting.value;
    params->get_value(instance.Plugin(), setting.id, &value);
    setting.text = ValueText(instance, setting.id, value);
  }
}

} // namespace kest_host
