// XML property lists: written by hand, parsed with libxml2 (no network, no
// external DTD, no entity substitution).
#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "foundation/property_list.h"
#include "foundation/property_list_internal.h"

namespace pdx::foundation {
namespace {

using namespace plist_internal;

constexpr char kXmlPrologue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist>\n"
    "<plist version=\"1.0\">\n";
constexpr char kUidKey[] = "CF$UID";
constexpr std::size_t kBase64LineLength = 76;

// ---------------------------------------------------------------- writing

class XmlWriter {
 public:
  bool Write(const Value& v, int depth);
  std::string& out() { return out_; }
  const std::string& error() const { return error_; }

 private:
  void Indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }
  bool AppendEscaped(std::string_view text);
  void Element(int depth, const char* name, std::string_view content) {
    Indent(depth);
    fmt::format_to(std::back_inserter(out_), "<{}>{}</{}>\n", name, content, name);
  }
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  std::string out_;
  std::string error_;
};

// Escapes markup characters; a carriage return becomes a character
// reference because XML readers turn a literal one into a line feed.
bool XmlWriter::AppendEscaped(std::string_view text) {
  if (!IsValidUtf8(text)) return Fail("a string is not valid UTF-8");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out_ += "&amp;";
        break;
      case '<':
        out_ += "&lt;";
        break;
      case '>':
        out_ += "&gt;";
        break;
      case '\r':
        out_ += "&#13;";
        break;
      case '\t':
      case '\n':
        out_.push_back(static_cast<char>(c));
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          return Fail(
              fmt::format("a string holds the control character U+{:04X}, which XML "
                          "cannot carry",
                          c));
        }
        // U+FFFE and U+FFFF (EF BF BE/BF) are not XML characters either.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
          return Fail("a string holds U+FFFE or U+FFFF, which XML cannot carry");
        }
        out_.push_back(static_cast<char>(c));
    }
  }
  return true;
}

bool XmlWriter::Write(const Value& v, int depth) {
  if (depth >= kMaxPropertyListDepth) {
    return Fail(fmt::format("containers nest deeper than {} levels", kMaxPropertyListDepth));
  }
  switch (v.type()) {
    case Value::Type::kNull:
      return Fail("a null value cannot be written to an XML property list");
    case Value::Type::kBool:
      Indent(depth);
      out_ += v.as_bool() ? "<true/>\n" : "<false/>\n";
      return true;
    case Value::Type::kInteger:
      Element(depth, "integer", FormatInteger(v.as_integer()));
      return true;
    case Value::Type::kReal:
      Element(depth, "real", FormatReal(v.as_real()));
      return true;
    case Value::Type::kString:
      Indent(depth);
      out_ += "<string>";
      if (!AppendEscaped(v.as_string())) return false;
      out_ += "</string>\n";
      return true;
    case Value::Type::kData: {
      const Data& data = v.as_data();
      Indent(depth);
      if (data.empty()) {
        out_ += "<data></data>\n";
        return true;
      }
      out_ += "<data>\n";
      const std::string b64 = Base64Encode(data);
      for (std::size_t pos = 0; pos < b64.size(); pos += kBase64LineLength) {
        Indent(depth);
        out_.append(b64, pos, kBase64LineLength);
        out_ += '\n';
      }
      Indent(depth);
      out_ += "</data>\n";
      return true;
    }
    case Value::Type::kDate: {
      std::string text;
      if (!FormatIso8601(v.as_date().seconds, &text)) {
        return Fail("a date lies outside the years 0 to 9999");
      }
      Element(depth, "date", text);
      return true;
    }
    case Value::Type::kUid:
      Indent(depth);
      out_ += "<dict>\n";
      Indent(depth + 1);
      fmt::format_to(std::back_inserter(out_), "<key>{}</key>\n", kUidKey);
      Element(depth + 1, "integer", std::to_string(v.as_uid().value));
      Indent(depth);
      out_ += "</dict>\n";
      return true;
    case Value::Type::kArray: {
      Indent(depth);
      if (v.size() == 0) {
        out_ += "<array/>\n";
        return true;
      }
      out_ += "<array>\n";
      for (const Value& element : v.as_array()) {
        if (!Write(element, depth + 1)) return false;
      }
      Indent(depth);
      out_ += "</array>\n";
      return true;
    }
    case Value::Type::kDictionary: {
      Indent(depth);
      if (v.size() == 0) {
        out_ += "<dict/>\n";
        return true;
      }
      out_ += "<dict>\n";
      for (const auto& [key, element] : v.as_dictionary()) {
        Indent(depth + 1);
        out_ += "<key>";
        if (!AppendEscaped(key)) return false;
        out_ += "</key>\n";
        if (!Write(element, depth + 1)) return false;
      }
      Indent(depth);
      out_ += "</dict>\n";
      return true;
    }
  }
  return Fail("unknown value type");
}

// ---------------------------------------------------------------- reading

void InitLibXml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

const char* NameOf(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

bool IsNamed(const xmlNode* node, const char* name) {
  return std::strcmp(NameOf(node), name) == 0;
}

bool IsBlankText(const xmlNode* node) {
  const auto* p = reinterpret_cast<const char*>(node->content);
  if (p == nullptr) return true;
  for (; *p != '\0'; ++p) {
    if (!IsBlank(*p)) return false;
  }
  return true;
}

class XmlReader {
 public:
  bool Convert(const xmlNode* element, int depth, Value* out);
  const std::string& error() const { return error_; }

  bool Fail(const xmlNode* node, std::string message) {
    if (error_.empty()) {
      error_ = fmt::format("line {}: {}", xmlGetLineNo(const_cast<xmlNode*>(node)), message);
    }
    return false;
  }
  // The value elements among a container's children, in order.
  bool ChildElements(const xmlNode* parent, std::vector<const xmlNode*>* out);

 private:
  bool TextOf(const xmlNode* element, std::string* out);
  bool ConvertDict(const xmlNode* element, int depth, Value* out);

  std::string error_;
};

bool XmlReader::ChildElements(const xmlNode* parent, std::vector<const xmlNode*>* out) {
  for (const xmlNode* n = parent->children; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        out->push_back(n);
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!IsBlankText(n)) {
          return Fail(n, fmt::format("unexpected text inside <{}>", NameOf(parent)));
        }
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      case XML_ENTITY_REF_NODE:
        return Fail(n, fmt::format("entity reference &{}; is not supported", NameOf(n)));
      default:
        return Fail(n, fmt::format("unexpected node inside <{}>", NameOf(parent)));
    }
  }
  return true;
}

bool XmlReader::TextOf(const xmlNode* element, std::string* out) {
  out->clear();
  for (const xmlNode* n = element->children; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (n->content != nullptr) out->append(reinterpret_cast<const char*>(n->content));
        break;
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        break;
      case XML_ENTITY_REF_NODE:
        return Fail(n, fmt::format("entity reference &{}; is not supported", NameOf(n)));
      case XML_ELEMENT_NODE:
        return Fail(n,
                    fmt::format("unexpected element <{}> inside <{}>", NameOf(n), NameOf(element)));
      default:
        return Fail(n, fmt::format("unexpected node inside <{}>", NameOf(element)));
    }
  }
  return true;
}

bool XmlReader::ConvertDict(const xmlNode* element, int depth, Value* out) {
  std::vector<const xmlNode*> children;
  if (!ChildElements(element, &children)) return false;
  Dictionary dict;
  for (std::size_t i = 0; i < children.size(); i += 2) {
    if (!IsNamed(children[i], "key")) {
      return Fail(children[i],
                  fmt::format("expected <key> in <dict>, found <{}>", NameOf(children[i])));
    }
    std::string key;
    if (!TextOf(children[i], &key)) return false;
    if (i + 1 == children.size()) {
      return Fail(children[i], fmt::format("key \"{}\" has no value", key));
    }
    Value value;
    if (!Convert(children[i + 1], depth + 1, &value)) return false;
    dict.insert_or_assign(std::move(key), std::move(value));  // a repeated key: the last wins
  }
  // The keyed-archive reference form.
  if (dict.size() == 1) {
    const auto it = dict.find(kUidKey);
    if (it != dict.end() && it->second.is_integer()) {
      const Integer i = it->second.as_integer();
      if (i.is_unsigned || i.bits >= 0) {
        *out = Uid{static_cast<std::uint64_t>(i.bits)};
        return true;
      }
    }
  }
  *out = std::move(dict);
  return true;
}

bool XmlReader::Convert(const xmlNode* element, int depth, Value* out) {
  if (depth >= kMaxPropertyListDepth) {
    return Fail(element,
                fmt::format("containers nest deeper than {} levels", kMaxPropertyListDepth));
  }
  const char* name = NameOf(element);
  if (IsNamed(element, "dict")) return ConvertDict(element, depth, out);
  if (IsNamed(element, "array")) {
    std::vector<const xmlNode*> children;
    if (!ChildElements(element, &children)) return false;
    Array array;
    array.reserve(children.size());
    for (const xmlNode* child : children) {
      Value v;
      if (!Convert(child, depth + 1, &v)) return false;
      array.push_back(std::move(v));
    }
    *out = std::move(array);
    return true;
  }
  if (IsNamed(element, "true") || IsNamed(element, "false")) {
    std::vector<const xmlNode*> children;
    if (!ChildElements(element, &children)) return false;
    if (!children.empty()) return Fail(element, fmt::format("<{}/> must be empty", name));
    *out = IsNamed(element, "true");
    return true;
  }
  std::string text;
  if (!TextOf(element, &text)) return false;
  if (IsNamed(element, "string")) {
    *out = std::move(text);
    return true;
  }
  if (IsNamed(element, "integer")) {
    ParsedInteger i;
    switch (ParseInteger(text, &i)) {
      case IntegerParse::kOk:
        *out = Integer{i.bits, i.is_unsigned};
        return true;
      case IntegerParse::kOutOfRange:
        return Fail(element, fmt::format("integer \"{}\" is out of range", TrimBlanks(text)));
      case IntegerParse::kInvalid:
        return Fail(element, fmt::format("\"{}\" is not an integer", TrimBlanks(text)));
    }
  }
  if (IsNamed(element, "real")) {
    double d = 0;
    if (!ParseReal(text, &d)) {
      return Fail(element, fmt::format("\"{}\" is not a real number", TrimBlanks(text)));
    }
    *out = d;
    return true;
  }
  if (IsNamed(element, "date")) {
    double seconds = 0;
    if (!ParseIso8601(text, &seconds)) {
      return Fail(element, fmt::format("\"{}\" is not a date of the form YYYY-MM-DDTHH:MM:SSZ",
                                       TrimBlanks(text)));
    }
    *out = Date{seconds};
    return true;
  }
  if (IsNamed(element, "data")) {
    Data data;
    if (!Base64Decode(text, &data)) return Fail(element, "<data> is not valid base64");
    *out = std::move(data);
    return true;
  }
  if (IsNamed(element, "key")) return Fail(element, "<key> outside a <dict>");
  return Fail(element, fmt::format("unknown element <{}>", name));
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

std::string LibXmlError(xmlParserCtxt* ctxt) {
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  if (e == nullptr || e->message == nullptr) return "not well-formed XML";
  std::string message = e->message;
  while (!message.empty() && IsBlank(message.back())) message.pop_back();
  return fmt::format("line {}: {}", e->line, message);
}

}  // namespace

PropertyListResult<std::string> WritePropertyListXml(const Value& value) {
  XmlWriter writer;
  writer.out() = kXmlPrologue;
  if (!writer.Write(value, 0)) {
    return PropertyListResult<std::string>::Error("cannot write XML property list: " +
                                                  writer.error());
  }
  writer.out() += "</plist>\n";
  return std::move(writer.out());
}

PropertyListResult<Value> ReadXmlPropertyList(std::span<const std::uint8_t> bytes) {
  using Result = PropertyListResult<Value>;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return Result::Error("XML property list is too large");
  }
  InitLibXml();
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) return Result::Error("cannot create an XML parser");
  std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
      ctxt.get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
      nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return Result::Error("damaged XML property list: " + LibXmlError(ctxt.get()));
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return Result::Error("damaged XML property list: no root element");

  XmlReader reader;
  const xmlNode* top = root;
  if (IsNamed(root, "plist")) {
    std::vector<const xmlNode*> children;
    if (!reader.ChildElements(root, &children)) {
      return Result::Error("damaged XML property list: " + reader.error());
    }
    if (children.size() != 1) {
      reader.Fail(root, children.empty() ? "the <plist> element holds no value"
                                         : "the <plist> element holds more than one value");
      return Result::Error("damaged XML property list: " + reader.error());
    }
    top = children[0];
  }
  Value value;
  if (!reader.Convert(top, 0, &value)) {
    return Result::Error("damaged XML property list: " + reader.error());
  }
  return value;
}

}  // namespace pdx::foundation
