#pragma once

// Just enough JSON to read kest-host's documents back in tests: objects,
// arrays, strings without escapes beyond \" and \\, numbers, true, false, null.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kest::test {

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  bool IsNull() const { return kind == Kind::Null; }
  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](size_t index) const { return items.at(index); }
};

// Throws std::runtime_error on anything that is not one whole JSON document.
JsonValue ParseJson(const std::string& document);

} // namespace kest::test
