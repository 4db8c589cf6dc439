// The old text property-list form: dictionaries { key = value; }, arrays
// ( a, b ), quoted and unquoted strings, <hex data>, // and /* */ comments.
// Every value is a string, data, array or dictionary.
#include <fmt/format.h>

#include "foundation/property_list.h"
#include "foundation/property_list_internal.h"

namespace pdx::foundation {
namespace {

using namespace plist_internal;

bool IsUnquotedChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TextReader {
 public:
  explicit TextReader(std::string_view text) : s_(text) {}
  PropertyListResult<Value> Read();

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }
  // Skips blanks and comments; false for an unterminated comment.
  bool Skip();
  bool ParseValue(int depth, Value* out);
  bool ParseString(std::string* out);
  bool ParseQuoted(std::string* out);
  bool ParseData(Value* out);
  bool ParseArray(int depth, Value* out);
  // A dictionary's entries up to '}' (braced) or the end of the text.
  bool ParseDictBody(int depth, bool braced, Value* out);
  int LineAt(std::size_t pos) const;
  bool Fail(std::size_t pos, std::string message) {
    if (error_.empty()) error_ = fmt::format("line {}: {}", LineAt(pos), message);
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string error_;
};

int TextReader::LineAt(std::size_t pos) const {
  int line = 1;
  for (std::size_t i = 0; i < pos && i < s_.size(); ++i) line += s_[i] == '\n' ? 1 : 0;
  return line;
}

bool TextReader::Skip() {
  while (!AtEnd()) {
    const char c = Peek();
    if (IsBlank(c) || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
      while (!AtEnd() && Peek() != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
      const std::size_t end = s_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) return Fail(pos_, "unterminated comment");
      pos_ = end + 2;
    } else {
      break;
    }
  }
  return true;
}

bool TextReader::ParseQuoted(std::string* out) {
  const std::size_t open = pos_;
  const char quote = s_[pos_++];
  char16_t pending_high = 0;  // a \U high surrogate waiting for its partner
  auto flush_pending = [&] {
    if (pending_high != 0) AppendUtf8(out, 0xFFFD);
    pending_high = 0;
  };
  while (true) {
    if (AtEnd()) return Fail(open, "unterminated quoted string");
    const char c = s_[pos_++];
    if (c == quote) break;
    if (c != '\\') {
      flush_pending();
      out->push_back(c);
      continue;
    }
    if (AtEnd()) return Fail(open, "unterminated quoted string");
    const char e = s_[pos_++];
    if (e == 'U' || e == 'u') {
      char32_t unit = 0;
      int digits = 0;
      while (digits < 4 && !AtEnd() && HexDigit(Peek()) >= 0) {
        unit = unit * 16 + static_cast<char32_t>(HexDigit(s_[pos_++]));
        ++digits;
      }
      if (digits == 0) return Fail(pos_, "\\U without hexadecimal digits");
      if (unit >= 0xDC00 && unit <= 0xDFFF && pending_high != 0) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(pending_high) - 0xD800) << 10) +
                            (unit - 0xDC00));
        pending_high = 0;
      } else {
        flush_pending();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          pending_high = static_cast<char16_t>(unit);
        } else {
          AppendUtf8(out, unit);  // a lone low surrogate becomes U+FFFD
        }
      }
      continue;
    }
    flush_pending();
    if (e >= '0' && e <= '7') {
      char32_t v = static_cast<char32_t>(e - '0');
      for (int k = 0; k < 2 && !AtEnd() && Peek() >= '0' && Peek() <= '7'; ++k) {
        v = v * 8 + static_cast<char32_t>(s_[pos_++] - '0');
      }
      AppendUtf8(out, v);  // octal escapes name Latin-1 characters
      continue;
    }
    switch (e) {
      case 'a':
        out->push_back('\a');
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'v':
        out->push_back('\v');
        break;
      default:
        out->push_back(e);
        break;  // \\, \", \' and any other character stand for themselves
    }
  }
  flush_pending();
  return true;
}

bool TextReader::ParseString(std::string* out) {
  out->clear();
  if (Peek() == '"' || Peek() == '\'') return ParseQuoted(out);
  const std::size_t start = pos_;
  while (!AtEnd() && IsUnquotedChar(Peek())) ++pos_;
  if (pos_ == start) {
    return Fail(pos_, fmt::format("unexpected character '{}'", s_[pos_]));
  }
  out->assign(s_.substr(start, pos_ - start));
  return true;
}

bool TextReader::ParseData(Value* out) {
  const std::size_t open = pos_++;
  Data data;
  int high = -1;
  while (true) {
    if (AtEnd()) return Fail(open, "unterminated <data>");
    const char c = s_[pos_++];
    if (c == '>') break;
    if (IsBlank(c)) continue;
    const int d = HexDigit(c);
    if (d < 0) return Fail(pos_ - 1, fmt::format("'{}' in <data> is not a hexadecimal digit", c));
    if (high < 0) {
      high = d;
    } else {
      data.push_back(static_cast<std::uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) return Fail(open, "<data> has an odd number of hexadecimal digits");
  *out = std::move(data);
  return true;
}

bool TextReader::ParseArray(int depth, Value* out) {
  const std::size_t open = pos_++;
  Array array;
  while (true) {
    if (!Skip()) return false;
    if (AtEnd()) return Fail(open, "unterminated array");
    if (Peek() == ')') {
      ++pos_;
      break;
    }
    Value element;
    if (!ParseValue(depth + 1, &element)) return false;
    array.push_back(std::move(element));
    if (!Skip()) return false;
    if (AtEnd()) return Fail(open, "unterminated array");
    if (Peek() == ',') {
      ++pos_;
    } else if (Peek() != ')') {
      return Fail(pos_, "expected ',' or ')' in array");
    }
  }
  *out = std::move(array);
  return true;
}

bool TextReader::ParseDictBody(int depth, bool braced, Value* out) {
  const std::size_t open = braced ? pos_ - 1 : pos_;
  Dictionary dict;
  while (true) {
    if (!Skip()) return false;
    if (AtEnd()) {
      if (braced) return Fail(open, "unterminated dictionary");
      break;
    }
    if (braced && Peek() == '}') {
      ++pos_;
      break;
    }
    if (Peek() != '"' && Peek() != '\'' && !IsUnquotedChar(Peek())) {
      return Fail(pos_, "a dictionary key must be a string");
    }
    std::string key;
    if (!ParseString(&key)) return false;
    if (!Skip()) return false;
    if (!AtEnd() && Peek() == ';') {  // `key;` stands for `key = key;`
      ++pos_;
      dict.insert_or_assign(key, Value(key));
      continue;
    }
    if (AtEnd() || Peek() != '=') {
      return Fail(pos_, fmt::format("expected '=' after key \"{}\"", key));
    }
    ++pos_;
    if (!Skip()) return false;
    if (AtEnd()) return Fail(pos_, fmt::format("key \"{}\" has no value", key));
    Value value;
    if (!ParseValue(depth + 1, &value)) return false;
    if (!Skip()) return false;
    if (!AtEnd() && Peek() == ';') {
      ++pos_;
    } else if (!(braced && !AtEnd() && Peek() == '}')) {  // the last ';' may be left out
      return Fail(pos_, fmt::format("expected ';' after the value of key \"{}\"", key));
    }
    dict.insert_or_assign(std::move(key), std::move(value));  // a repeated key: the last wins
  }
  *out = std::move(dict);
  return true;
}

bool TextReader::ParseValue(int depth, Value* out) {
  if (depth >= kMaxPropertyListDepth) {
    return Fail(pos_, fmt::format("containers nest deeper than {} levels", kMaxPropertyListDepth));
  }
  switch (Peek()) {
    case '{':
      ++pos_;
      return ParseDictBody(depth, true, out);
    case '(':
      return ParseArray(depth, out);
    case '<':
      return ParseData(out);
    default: {
      std::string s;
      if (!ParseString(&s)) return false;
      *out = std::move(s);
      return true;
    }
  }
}

PropertyListResult<Value> TextReader::Read() {
  using Result = PropertyListResult<Value>;
  auto damaged = [&] { return Result::Error("damaged text property list: " + error_); };
  if (!IsValidUtf8(s_)) return Result::Error("damaged text property list: not valid UTF-8");
  if (!Skip()) return damaged();
  if (AtEnd()) return Result::Error("damaged text property list: no value");
  const bool starts_with_string = Peek() != '{' && Peek() != '(' && Peek() != '<';
  Value value;
  if (!ParseValue(0, &value) || !Skip()) return damaged();
  if (AtEnd()) return value;
  // `key = value;` at the top is a dictionary without braces.
  if (!starts_with_string || (Peek() != '=' && Peek() != ';')) {
    Fail(pos_, "unexpected text after the value");
    return damaged();
  }
  pos_ = 0;
  if (!ParseDictBody(0, false, &value)) return damaged();
  return value;
}

}  // namespace

PropertyListResult<Value> ReadOpenStepPropertyList(std::span<const std::uint8_t> bytes) {
  // A byte-order mark selects the encoding; without one the text is UTF-8.
  if (bool big = false; HasUtf16ByteOrderMark(bytes, &big)) {
    if (bytes.size() % 2 != 0) {
      return PropertyListResult<Value>::Error("damaged text property list: odd UTF-16 length");
    }
    std::u16string units;
    units.reserve(bytes.size() / 2 - 1);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(Utf16UnitAt(bytes, i, big));
    const std::string utf8 = Utf16ToUtf8(units);
    return TextReader(utf8).Read();
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return TextReader(text).Read();
}

}  // namespace pdx::foundation
