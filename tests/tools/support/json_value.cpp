/*
 * Parses JSON text by recursive descent into a tree of JsonValue. Document reads one value and
 * then insists that only whitespace remains, while Value calls itself for nested members and
 * items. The methods share the offset mAt, which only moves forward, and the first error throws
 * with that offset.
 */
#include "tools/support/json_value.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace kest::test {

namespace {

class Parser {
public:
  explicit Parser(const std::string& text) : mText(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    Space();
    if (mAt != mText.size())
      Fail("text after the document");
    return value;
  }

private:
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(mAt));
  }
  void Space() {
    while (mAt < mText.size() && std::isspace(static_cast<unsigned char>(mText[mAt])))
      ++mAt;
  }
  bool Take(char c) {
    Space();
    if (mAt < mText.size() && mText[mAt] == c) {
      ++mAt;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c))
      Fail("unexpected character");
  }
  // Moves mAt only on a full match, so Value can try one word after another from the same place.
  bool Word(const char* word) {
    const std::string w = word;
    if (mText.compare(mAt, w.size(), w) != 0)
      return false;
    mAt += w.size();
    return true;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (mAt < mText.size() && mText[mAt] != '"') {
      char c = mText[mAt++];
      if (c == '\\') {
        if (mAt >= mText.size())
          Fail("unfinished escape");
        c = mText[mAt++];
        c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        Fail("control character in a string");
      }
      out += c;
    }
    if (mAt >= mText.size())
      Fail("unfinished string");
    ++mAt;
    return out;
  }
  JsonValue Value() {
    Space();
    JsonValue v;
    if (mAt >= mText.size())
      Fail("missing value");
    const char c = mText[mAt];
    if (c == '{') {
      v.kind = JsonValue::Kind::Object;
      ++mAt;
      if (Take('}'))
        return v;
      do {
        Space();
        std::string key = String();
        Expect(':');
        // A repeated key overwrites the earlier value, so the last one wins.
        v.members[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      v.kind = JsonValue::Kind::Array;
      ++mAt;
      // An empty array must end here, because the loop needs at least one item; "[1,]" fails for
      // the same reason.
      if (Take(']'))
        return v;
      do
        v.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = String();
    } else if (Word("null")) {
    } else if (Word("true") || Word("false")) {
      v.kind = JsonValue::Kind::Boolean;
      // mAt is just past the word, so the letters before it decide: "true" ends in "ue", "false"
      // in "se".
      v.boolean = mText[mAt - 1] == 'e' && mText[mAt - 2] == 'u';
    } else {
      const char* begin = mText.c_str() + mAt;
      char* end = nullptr;
      v.kind = JsonValue::Kind::Number;
      v.number = std::strtod(begin, &end);
      // strtod alone would also accept "+1", ".5" or "nan", so the first character is checked too.
      if (end == begin || !(c == '-' || std::isdigit(static_cast<unsigned char>(c))))
        Fail("not a value");
      mAt += static_cast<size_t>(end - begin);
    }
    return v;
  }

  // A reference, so the text must outlive the Parser.
  const std::string& mText;
  size_t mAt = 0;
};

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  const auto found = members.find(key);
  if (found == members.end())
    throw std::runtime_error("JSON: no member \"" + key + "\"");
  return found->second;
}

JsonValue ParseJson(const std::string& document) {
  return Parser(document).Document();
}

} // namespace kest::test
