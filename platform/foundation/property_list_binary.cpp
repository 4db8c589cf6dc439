// Binary property lists ("bplist00"): an 8-byte header, the object table,
// the offset table (one offset per object) and a 32-byte trailer naming
// the offset and reference sizes, the object count, the top object and
// where the offset table starts. Objects refer to each other by index.
#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/endian.h"
#include "foundation/property_list.h"
#include "foundation/property_list_internal.h"

namespace pdx::foundation {
namespace {

using namespace plist_internal;

constexpr char kMagic[] = "bplist00";
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or
// count (0xF: the count follows as an integer object).
enum Marker : std::uint8_t {
  kNull = 0x00,
  kFalse = 0x08,
  kTrue = 0x09,
  kFill = 0x0F,
  kInt = 0x10,
  kReal = 0x20,
  kDate = 0x33,
  kData = 0x40,
  kAsciiString = 0x50,
  kUtf16String = 0x60,
  kUtf8String = 0x70,
  kUid = 0x80,
  kArray = 0xA0,
  kOrderedSet = 0xB0,
  kSet = 0xC0,
  kDict = 0xD0,
};

std::uint64_t LoadBEUnsigned(const std::uint8_t* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

// ---------------------------------------------------------------- reading

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const std::uint8_t> bytes) : b_(bytes) {}
  PropertyListResult<Value> Read();

 private:
  enum class State : std::uint8_t { kUnread, kReading, kDone };

  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool FailAt(std::uint64_t object, std::string message) {
    return Fail(fmt::format("object {}: {}", object, message));
  }
  bool ReadObject(std::uint64_t index, int depth, Value* out);
  bool ParseObject(std::uint64_t index, int depth, Value* out);
  // Reads the count of the marker at `*pos` (its low nibble, or the integer
  // object after it) and moves `*pos` past marker and count.
  bool ReadCount(std::uint64_t index, std::size_t* pos, std::uint64_t* count);
  // Checks that `count` items of `item_size` bytes start at `pos` and end
  // before the offset table.
  bool Fits(std::uint64_t index, std::size_t pos, std::uint64_t count, std::uint64_t item_size);
  std::uint64_t RefAt(std::size_t pos) const { return LoadBEUnsigned(&b_[pos], ref_size_); }
  bool ChargeText(std::uint64_t index, std::size_t bytes);

  std::span<const std::uint8_t> b_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t object_count_ = 0;
  std::size_t table_offset_ = 0;
  std::vector<State> state_;
  std::vector<Value> memo_;
  // Strings are copied wherever they are referenced (dictionary keys and
  // string values), so a few bytes of references could make gigabytes of
  // text; the total is capped well above what honest lists need.
  std::size_t text_budget_ = 0;
  std::string error_;
};

bool BinaryReader::ChargeText(std::uint64_t index, std::size_t bytes) {
  if (bytes > text_budget_) return FailAt(index, "strings expand beyond the size limit");
  text_budget_ -= bytes;
  return true;
}

bool BinaryReader::Fits(std::uint64_t index, std::size_t pos, std::uint64_t count,
                        std::uint64_t item_size) {
  // pos < table_offset_ holds; item_size is at most 16.
  if (count > (table_offset_ - pos) / item_size) {
    return FailAt(index, "its contents run past the object table");
  }
  return true;
}

bool BinaryReader::ReadCount(std::uint64_t index, std::size_t* pos, std::uint64_t* count) {
  const std::uint8_t marker = b_[*pos];
  ++*pos;
  if ((marker & 0x0F) != 0x0F) {
    *count = marker & 0x0F;
    return true;
  }
  if (*pos >= table_offset_) return FailAt(index, "its count is missing");
  const std::uint8_t int_marker = b_[*pos];
  if ((int_marker & 0xF0) != kInt || (int_marker & 0x0F) > 3) {
    return FailAt(index, "its count is not an integer");
  }
  const std::size_t size = std::size_t{1} << (int_marker & 0x0F);
  ++*pos;
  if (!Fits(index, *pos, size, 1)) return false;
  *count = LoadBEUnsigned(&b_[*pos], size);
  *pos += size;
  return true;
}

bool BinaryReader::ReadObject(std::uint64_t index, int depth, Value* out) {
  if (index >= object_count_) {
    return Fail(fmt::format("reference to object {} of only {}", index, object_count_));
  }
  switch (state_[index]) {
    case State::kDone:
      *out = memo_[index];
      break;
    case State::kReading:
      return FailAt(index, "it contains itself");
    case State::kUnread:
      if (depth >= kMaxPropertyListDepth) {
        return FailAt(index,
                      fmt::format("containers nest deeper than {} levels", kMaxPropertyListDepth));
      }
      state_[index] = State::kReading;
      if (!ParseObject(index, depth, out)) return false;
      memo_[index] = *out;
      state_[index] = State::kDone;
      break;
  }
  // Shared containers cost nothing to repeat; strings are copies.
  if (out->is_string()) return ChargeText(index, out->as_string().size());
  return true;
}

bool BinaryReader::ParseObject(std::uint64_t index, int depth, Value* out) {
  const std::size_t start = static_cast<std::size_t>(
      LoadBEUnsigned(&b_[table_offset_ + index * offset_size_], offset_size_));
  if (start < kHeaderSize || start >= table_offset_) {
    return FailAt(index, fmt::format("its offset {} lies outside the object table", start));
  }
  const std::uint8_t marker = b_[start];
  const std::uint8_t low = marker & 0x0F;
  std::size_t pos = start + 1;
  switch (marker & 0xF0) {
    case 0x00:
      switch (marker) {
        case kNull:
        case kFill:
          *out = Value();
          return true;
        case kFalse:
          *out = false;
          return true;
        case kTrue:
          *out = true;
          return true;
        default:
          return FailAt(index, fmt::format("unknown marker 0x{:02X}", marker));
      }
    case kInt: {
      if (low > 4) return FailAt(index, fmt::format("integer of 2^{} bytes", low));
      const std::size_t size = std::size_t{1} << low;
      if (!Fits(index, pos, size, 1)) return false;
      if (size <= 8) {
        *out = Integer{static_cast<std::int64_t>(LoadBEUnsigned(&b_[pos], size)), false};
      } else {
        // 16 bytes: unsigned values above INT64_MAX have a zero high half;
        // a sign-extended negative value is taken as well.
        const std::uint64_t high = LoadBEUnsigned(&b_[pos], 8);
        const std::uint64_t low_half = LoadBEUnsigned(&b_[pos + 8], 8);
        const bool low_negative = (low_half >> 63) != 0;
        if (high == 0) {
          *out = Integer{static_cast<std::int64_t>(low_half), low_negative};
        } else if (high == ~std::uint64_t{0} && low_negative) {
          *out = Integer{static_cast<std::int64_t>(low_half), false};
        } else {
          return FailAt(index, "integer does not fit 64 bits");
        }
      }
      return true;
    }
    case kReal:
      if (low == 2) {
        if (!Fits(index, pos, 4, 1)) return false;
        *out = static_cast<double>(base::LoadBEFloat(&b_[pos]));
      } else if (low == 3) {
        if (!Fits(index, pos, 8, 1)) return false;
        *out = base::LoadBEDouble(&b_[pos]);
      } else {
        return FailAt(index, fmt::format("real of 2^{} bytes", low));
      }
      return true;
    case 0x30:
      if (marker != kDate) return FailAt(index, fmt::format("unknown marker 0x{:02X}", marker));
      if (!Fits(index, pos, 8, 1)) return false;
      *out = Date{base::LoadBEDouble(&b_[pos])};
      return true;
    case kData: {
      std::uint64_t count = 0;
      pos = start;
      if (!ReadCount(index, &pos, &count) || !Fits(index, pos, count, 1)) return false;
      *out = Data(b_.begin() + static_cast<std::ptrdiff_t>(pos),
                  b_.begin() + static_cast<std::ptrdiff_t>(pos + count));
      return true;
    }
    case kAsciiString:
    case kUtf8String: {
      std::uint64_t count = 0;
      pos = start;
      if (!ReadCount(index, &pos, &count) || !Fits(index, pos, count, 1)) return false;
      const auto* p = reinterpret_cast<const char*>(&b_[pos]);
      std::string_view text(p, static_cast<std::size_t>(count));
      if ((marker & 0xF0) == kUtf8String) {
        if (!IsValidUtf8(text)) return FailAt(index, "string is not valid UTF-8");
        *out = std::string(text);
      } else if (IsValidUtf8(text)) {
        *out = std::string(text);  // plain ASCII, or UTF-8 from a lenient writer
      } else {
        *out = Latin1ToUtf8(b_.subspan(pos, static_cast<std::size_t>(count)));
      }
      return true;
    }
    case kUtf16String: {
      std::uint64_t count = 0;
      pos = start;
      if (!ReadCount(index, &pos, &count) || !Fits(index, pos, count, 2)) return false;
      std::u16string units(static_cast<std::size_t>(count), u'\0');
      for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(base::LoadBE16(&b_[pos + 2 * i]));
      }
      *out = Utf16ToUtf8(units);
      return true;
    }
    case kUid: {
      const std::size_t size = std::size_t{low} + 1;
      if (size > 8) return FailAt(index, fmt::format("UID of {} bytes", size));
      if (!Fits(index, pos, size, 1)) return false;
      *out = Uid{LoadBEUnsigned(&b_[pos], size)};
      return true;
    }
    case kArray:
    case kOrderedSet:
    case kSet: {  // sets have no value type of their own and read as arrays
      std::uint64_t count = 0;
      pos = start;
      if (!ReadCount(index, &pos, &count) || !Fits(index, pos, count, ref_size_)) return false;
      Array array;
      array.reserve(static_cast<std::size_t>(count));
      for (std::uint64_t i = 0; i < count; ++i) {
        Value element;
        if (!ReadObject(RefAt(pos + i * ref_size_), depth + 1, &element)) return false;
        array.push_back(std::move(element));
      }
      *out = std::move(array);
      return true;
    }
    case kDict: {
      std::uint64_t count = 0;
      pos = start;
      if (!ReadCount(index, &pos, &count) || !Fits(index, pos, count, 2 * ref_size_)) {
        return false;
      }
      const std::size_t values = pos + static_cast<std::size_t>(count) * ref_size_;
      Dictionary dict;
      for (std::uint64_t i = 0; i < count; ++i) {
        Value key;
        if (!ReadObject(RefAt(pos + i * ref_size_), depth + 1, &key)) return false;
        if (!key.is_string()) return FailAt(index, "a dictionary key is not a string");
        Value value;
        if (!ReadObject(RefAt(values + i * ref_size_), depth + 1, &value)) return false;
        dict.insert_or_assign(key.as_string(), std::move(value));
      }
      *out = std::move(dict);
      return true;
    }
    default:
      return FailAt(index, fmt::format("unknown marker 0x{:02X}", marker));
  }
}

PropertyListResult<Value> BinaryReader::Read() {
  using Result = PropertyListResult<Value>;
  if (b_.size() < kHeaderSize + 1 + kTrailerSize || std::memcmp(b_.data(), kMagic, 8) != 0) {
    return Result::Error("damaged binary property list: too short or no bplist00 header");
  }
  const std::uint8_t* t = &b_[b_.size() - kTrailerSize];
  offset_size_ = t[6];
  ref_size_ = t[7];
  object_count_ = base::LoadBE64(t + 8);
  const std::uint64_t top = base::LoadBE64(t + 16);
  const std::uint64_t table_offset = base::LoadBE64(t + 24);
  const std::uint64_t trailer_start = b_.size() - kTrailerSize;

  std::string problem;
  if (offset_size_ < 1 || offset_size_ > 8) {
    problem = fmt::format("offset size {}", offset_size_);
  } else if (ref_size_ < 1 || ref_size_ > 8) {
    problem = fmt::format("object reference size {}", ref_size_);
  } else if (object_count_ == 0) {
    problem = "no objects";
  } else if (top >= object_count_) {
    problem = fmt::format("top object {} of only {}", top, object_count_);
  } else if (table_offset <= kHeaderSize || table_offset >= trailer_start) {
    problem = fmt::format("offset table at {}", table_offset);
  } else if (object_count_ > (trailer_start - table_offset) / offset_size_) {
    // Also rules out the overflow of count * size.
    problem = fmt::format("{} offsets of {} bytes do not fit before the trailer", object_count_,
                          offset_size_);
  }
  if (!problem.empty()) return Result::Error("damaged binary property list trailer: " + problem);
  table_offset_ = static_cast<std::size_t>(table_offset);

  state_.assign(static_cast<std::size_t>(object_count_), State::kUnread);
  memo_.resize(static_cast<std::size_t>(object_count_));
  text_budget_ = (std::size_t{16} << 20) + 64 * b_.size();
  Value value;
  if (!ReadObject(top, 0, &value)) return Result::Error("damaged binary property list: " + error_);
  return value;
}

// ---------------------------------------------------------------- writing

// The fewest of 1, 2, 4 or 8 bytes that hold `max_value`.
std::size_t BytesFor(std::uint64_t max_value) {
  if (max_value <= 0xFF) return 1;
  if (max_value <= 0xFFFF) return 2;
  if (max_value <= 0xFFFFFFFFu) return 4;
  return 8;
}

// An object to write: a value, or a dictionary key (a string).
struct OutObject {
  const Value* value = nullptr;
  const std::string* key = nullptr;
  std::vector<std::uint64_t> refs;  // arrays; dictionaries: keys, then values
};

class BinaryWriter {
 public:
  bool Collect(const Value& v, int depth, std::uint64_t* index);
  bool Emit(Data* out);
  const std::string& error() const { return error_; }

 private:
  std::uint64_t CollectString(const std::string& s, const Value* as_value);
  bool EmitObject(const OutObject& o);
  void EmitMarker(std::uint8_t type, std::uint64_t count);
  void EmitUnsigned(std::uint64_t v, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void EmitInteger(const Integer& i);
  bool EmitString(const std::string& s);
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  std::vector<OutObject> objects_;
  std::unordered_map<const void*, std::uint64_t> containers_;
  // Keyed by views into the value being written, which outlives the writer's use.
  std::map<std::string_view, std::uint64_t> strings_;
  // Other scalars keyed by type and bit pattern (an integer's value, a
  // real's bits, ...), so equal values share one object.
  std::map<std::pair<int, std::uint64_t>, std::uint64_t> scalars_;
  std::map<std::string_view, std::uint64_t> datas_;
  std::size_t ref_size_ = 1;
  Data out_;
  std::string error_;
};

std::uint64_t BinaryWriter::CollectString(const std::string& s, const Value* as_value) {
  const auto it = strings_.find(s);
  if (it != strings_.end()) return it->second;
  const std::uint64_t index = objects_.size();
  OutObject o;
  if (as_value != nullptr) {
    o.value = as_value;
  } else {
    o.key = &s;
  }
  objects_.push_back(std::move(o));
  strings_.emplace(s, index);
  return index;
}

bool BinaryWriter::Collect(const Value& v, int depth, std::uint64_t* index) {
  if (depth >= kMaxPropertyListDepth) {
    return Fail(fmt::format("containers nest deeper than {} levels", kMaxPropertyListDepth));
  }
  switch (v.type()) {
    case Value::Type::kString:
      *index = CollectString(v.as_string(), &v);
      return true;
    case Value::Type::kData: {
      const Data& data = v.as_data();
      const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
      const auto it = datas_.find(bytes);
      if (it != datas_.end()) {
        *index = it->second;
        return true;
      }
      *index = objects_.size();
      objects_.push_back(OutObject{&v, nullptr, {}});
      datas_.emplace(bytes, *index);
      return true;
    }
    case Value::Type::kArray:
    case Value::Type::kDictionary: {
      const auto it = containers_.find(v.container_identity());
      if (it != containers_.end()) {
        *index = it->second;
        return true;
      }
      const std::uint64_t self = objects_.size();
      objects_.push_back(OutObject{&v, nullptr, {}});
      containers_.emplace(v.container_identity(), self);
      std::vector<std::uint64_t> refs;
      refs.reserve(v.is_array() ? v.size() : 2 * v.size());
      if (v.is_array()) {
        for (const Value& element : v.as_array()) {
          std::uint64_t r = 0;
          if (!Collect(element, depth + 1, &r)) return false;
          refs.push_back(r);
        }
      } else {
        for (const auto& entry : v.as_dictionary())
          refs.push_back(CollectString(entry.first, nullptr));
        for (const auto& entry : v.as_dictionary()) {
          std::uint64_t r = 0;
          if (!Collect(entry.second, depth + 1, &r)) return false;
          refs.push_back(r);
        }
      }
      objects_[self].refs = std::move(refs);  // objects_ may have moved meanwhile
      *index = self;
      return true;
    }
    default:
      break;
  }
  // Remaining scalars: null, booleans, integers, reals, dates, UIDs.
  std::pair<int, std::uint64_t> key{static_cast<int>(v.type()), 0};
  switch (v.type()) {
    case Value::Type::kBool:
      key.second = v.as_bool() ? 1 : 0;
      break;
    case Value::Type::kInteger: {
      // Equal numbers share an object; an unsigned one above INT64_MAX has
      // its own bit patterns (they never clash with signed ones).
      const Integer i = v.as_integer();
      key.first = i.is_unsigned && i.bits < 0 ? 100 : key.first;
      key.second = static_cast<std::uint64_t>(i.bits);
      break;
    }
    case Value::Type::kReal:
      key.second = std::bit_cast<std::uint64_t>(v.as_real());
      break;
    case Value::Type::kDate:
      key.second = std::bit_cast<std::uint64_t>(v.as_date().seconds);
      break;
    case Value::Type::kUid:
      key.second = v.as_uid().value;
      break;
    default:
      break;
  }
  const auto it = scalars_.find(key);
  if (it != scalars_.end()) {
    *index = it->second;
    return true;
  }
  *index = objects_.size();
  objects_.push_back(OutObject{&v, nullptr, {}});
  scalars_.emplace(key, *index);
  return true;
}

void BinaryWriter::EmitMarker(std::uint8_t type, std::uint64_t count) {
  if (count < 15) {
    out_.push_back(static_cast<std::uint8_t>(type | count));
    return;
  }
  out_.push_back(static_cast<std::uint8_t>(type | 0x0F));
  EmitInteger(Integer{static_cast<std::int64_t>(count), false});
}

void BinaryWriter::EmitInteger(const Integer& i) {
  if (i.is_unsigned && i.bits < 0) {  // above INT64_MAX: the 16-byte form
    out_.push_back(kInt | 4);
    EmitUnsigned(0, 8);
    EmitUnsigned(static_cast<std::uint64_t>(i.bits), 8);
    return;
  }
  // Negative values take all eight bytes.
  const auto u = static_cast<std::uint64_t>(i.bits);
  const std::size_t size = BytesFor(u);
  out_.push_back(static_cast<std::uint8_t>(kInt | std::countr_zero(size)));
  EmitUnsigned(u, size);
}

bool BinaryWriter::EmitString(const std::string& s) {
  bool ascii = true;
  for (const char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    EmitMarker(kAsciiString, s.size());
    out_.insert(out_.end(), s.begin(), s.end());
    return true;
  }
  std::u16string units;
  if (!Utf8ToUtf16(s, &units)) return Fail("a string is not valid UTF-8");
  EmitMarker(kUtf16String, units.size());
  for (const char16_t u : units) EmitUnsigned(u, 2);
  return true;
}

bool BinaryWriter::EmitObject(const OutObject& o) {
  if (o.key != nullptr) return EmitString(*o.key);
  const Value& v = *o.value;
  switch (v.type()) {
    case Value::Type::kNull:
      out_.push_back(kNull);
      return true;
    case Value::Type::kBool:
      out_.push_back(v.as_bool() ? kTrue : kFalse);
      return true;
    case Value::Type::kInteger:
      EmitInteger(v.as_integer());
      return true;
    case Value::Type::kReal:
      out_.push_back(kReal | 3);
      EmitUnsigned(std::bit_cast<std::uint64_t>(v.as_real()), 8);
      return true;
    case Value::Type::kDate:
      out_.push_back(kDate);
      EmitUnsigned(std::bit_cast<std::uint64_t>(v.as_date().seconds), 8);
      return true;
    case Value::Type::kString:
      return EmitString(v.as_string());
    case Value::Type::kData:
      EmitMarker(kData, v.as_data().size());
      out_.insert(out_.end(), v.as_data().begin(), v.as_data().end());
      return true;
    case Value::Type::kUid: {
      // Keyed archives use 32-bit UIDs and other readers stop there; wider
      // ones are kept in eight bytes, which our reader takes.
      const std::uint64_t u = v.as_uid().value;
      const std::size_t size = BytesFor(u);
      out_.push_back(static_cast<std::uint8_t>(kUid | (size - 1)));
      EmitUnsigned(u, size);
      return true;
    }
    case Value::Type::kArray:
    case Value::Type::kDictionary:
      EmitMarker(v.is_array() ? kArray : kDict, v.is_array() ? o.refs.size() : o.refs.size() / 2);
      for (const std::uint64_t r : o.refs) EmitUnsigned(r, ref_size_);
      return true;
  }
  return Fail("unknown value type");
}

bool BinaryWriter::Emit(Data* result) {
  ref_size_ = BytesFor(objects_.size() - 1);
  out_.assign(kMagic, kMagic + kHeaderSize);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const OutObject& o : objects_) {
    offsets.push_back(out_.size());
    if (!EmitObject(o)) return false;
  }
  const std::uint64_t table_offset = out_.size();
  const std::size_t offset_size = BytesFor(offsets.empty() ? 0 : offsets.back());
  for (const std::uint64_t off : offsets) EmitUnsigned(off, offset_size);
  out_.insert(out_.end(), 6, 0);  // unused, sort version
  out_.push_back(static_cast<std::uint8_t>(offset_size));
  out_.push_back(static_cast<std::uint8_t>(ref_size_));
  EmitUnsigned(objects_.size(), 8);
  EmitUnsigned(0, 8);  // the top object is always the first
  EmitUnsigned(table_offset, 8);
  *result = std::move(out_);
  return true;
}

}  // namespace

PropertyListResult<Value> ReadBinaryPropertyList(std::span<const std::uint8_t> bytes) {
  return BinaryReader(bytes).Read();
}

PropertyListResult<Data> WritePropertyListBinary(const Value& value) {
  BinaryWriter writer;
  std::uint64_t top = 0;
  Data out;
  if (!writer.Collect(value, 0, &top) || !writer.Emit(&out)) {
    return PropertyListResult<Data>::Error("cannot write binary property list: " + writer.error());
  }
  return out;
}

}  // namespace pdx::foundation
