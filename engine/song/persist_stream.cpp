#include "song/persist_stream.h"

#include <cstring>

#include "base/endian.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "song/block_header.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

// Adds an element's stored width to every open object's consumed count.
void CountConsumed(const CPersistStream& stream, std::int32_t width) {
  if (stream.mode() == ePS_Measure) return;
  for (PersistRecord& r : PersistHeaderStack()) r.consumed += width;
}

std::uint32_t Load(const std::uint8_t* p, int width, bool native) {
  switch (width) {
    case 1:
      return *p;
    case 2:
      return native ? base::LoadBE16(p) : base::LoadLE16(p);
    default:
      return native ? base::LoadBE32(p) : base::LoadLE32(p);
  }
}

void Store(std::uint8_t* p, int width, bool native, std::uint32_t v) {
  switch (width) {
    case 1:
      *p = static_cast<std::uint8_t>(v);
      break;
    case 2:
      if (native)
        base::StoreBE16(p, static_cast<std::uint16_t>(v));
      else
        base::StoreLE16(p, static_cast<std::uint16_t>(v));
      break;
    default:
      if (native)
        base::StoreBE32(p, v);
      else
        base::StoreLE32(p, v);
      break;
  }
}

enum class Result { kDone, kUnbound, kShort };

// One element of `width` stored bytes whose value travels as the low bits
// of a 32-bit word.
Result Element(std::uint32_t& word, int width, CPersistStream& stream) {
  Result result = Result::kDone;
  switch (stream.mode()) {
    case ePS_Measure:
      stream.AddMeasured(width);
      return Result::kDone;
    case ePS_Read:
      if (!stream.bound()) {
        result = Result::kUnbound;
      } else if (stream.remaining() < static_cast<std::size_t>(width)) {
        result = Result::kShort;
      } else {
        word = Load(stream.cursor(), width, stream.native());
        stream.Skip(static_cast<std::size_t>(width));
      }
      break;
    case ePS_Write:
      if (stream.bound() && stream.remaining() >= static_cast<std::size_t>(width)) {
        Store(stream.cursor(), width, stream.native(), word);
        stream.Skip(static_cast<std::size_t>(width));
      }
      break;
  }
  CountConsumed(stream, width);
  return result;
}

template <typename T>
void PersistInteger(T& value, CPersistStream& stream, T default_value, int width) {
  std::uint32_t word = static_cast<std::uint32_t>(value);
  const Result r = Element(word, width, stream);
  if (stream.mode() != ePS_Read) return;
  if (r == Result::kDone)
    value = static_cast<T>(word);
  else if (r == Result::kShort)
    value = default_value;
}

}  // namespace

std::vector<PersistRecord>& PersistHeaderStack() {
  return SongEngine().PersistHeaderStack;
}

const PersistRecord* TopPersistRecord() {
  const auto& stack = PersistHeaderStack();
  return stack.empty() ? nullptr : &stack.back();
}

void CPersistStream::Bind(std::uint8_t* block, std::uint8_t* data, std::uint8_t* end) {
  if (block == nullptr || data == nullptr || end == nullptr || end < data) {
    Unbind();
    return;
  }
  block_ = block;
  data_ = data;
  cursor_ = data;
  end_ = end;
}

void CPersistStream::Unbind() {
  block_ = cursor_ = data_ = end_ = nullptr;
}

void CPersistStream::Skip(std::size_t n) {
  if (!bound()) return;
  const std::size_t room = remaining();
  cursor_ += n < room ? n : room;
}

bool CPersistStream::Transfer(void* value, int width) {
  std::uint32_t word = 0;
  if (width == 1)
    word = *static_cast<std::uint8_t*>(value);
  else if (width == 2)
    word = *static_cast<std::uint16_t*>(value);
  else
    std::memcpy(&word, value, 4);
  const Result r = Element(word, width, *this);
  if (mode_ != ePS_Read || r != Result::kDone) return r != Result::kShort;
  if (width == 1)
    *static_cast<std::uint8_t*>(value) = static_cast<std::uint8_t>(word);
  else if (width == 2)
    *static_cast<std::uint16_t*>(value) = static_cast<std::uint16_t>(word);
  else
    std::memcpy(value, &word, 4);
  return true;
}

void PersistU32(std::uint32_t& value, CPersistStream& stream, std::uint32_t default_value) {
  PersistInteger(value, stream, default_value, 4);
}
void PersistU32(std::int32_t& value, CPersistStream& stream, std::int32_t default_value) {
  PersistInteger(value, stream, default_value, 4);
}
void PersistU16(std::uint16_t& value, CPersistStream& stream, std::uint16_t default_value) {
  PersistInteger(value, stream, default_value, 2);
}
void PersistU16(std::int16_t& value, CPersistStream& stream, std::int16_t default_value) {
  std::uint16_t u = static_cast<std::uint16_t>(value);
  PersistInteger(u, stream, static_cast<std::uint16_t>(default_value), 2);
  value = static_cast<std::int16_t>(u);
}
void PersistU8(std::uint8_t& value, CPersistStream& stream, std::uint8_t default_value) {
  PersistInteger(value, stream, default_value, 1);
}

void PersistFloat(float& value, CPersistStream& stream, float default_value) {
  std::uint32_t word;
  std::memcpy(&word, &value, 4);
  const Result r = Element(word, 4, stream);
  if (stream.mode() != ePS_Read) return;
  if (r == Result::kDone)
    std::memcpy(&value, &word, 4);
  else if (r == Result::kShort)
    value = default_value;
}

void PersistString(std::string& value, CPersistStream& stream, const std::string& default_value) {
  switch (stream.mode()) {
    case ePS_Measure:
      stream.AddMeasured(4 + static_cast<std::int32_t>(value.size()));
      return;
    case ePS_Write: {
      if (!stream.bound() || stream.remaining() < 4) return;
      std::uint32_t length = static_cast<std::uint32_t>(value.size());
      PersistU32(length, stream, 0);
      for (char c : value) {
        std::uint8_t b = static_cast<std::uint8_t>(c);
        PersistU8(b, stream, 0);
      }
      return;
    }
    case ePS_Read: {
      // Like every element, a string keeps its value when nothing is bound.
      if (!stream.bound()) {
        CountConsumed(stream, 4);
        return;
      }
      std::uint32_t length = 0;
      if (stream.remaining() >= 4) PersistU32(length, stream, 0);
      value.clear();
      // A length beyond the block takes its missing bytes from the default
      // string; once that is used up too, the text ends (a damaged length
      // never makes a string larger than the data it came from).
      const std::size_t available = stream.remaining();
      const std::size_t limit = available > default_value.size() ? available : default_value.size();
      if (length > limit) {
        base::SystemLogF("SongObjects text of {} bytes runs past its block; cut to {} bytes",
                         length, limit);
        length = static_cast<std::uint32_t>(limit);
      }
      for (std::uint32_t i = 0; i < length; ++i) {
        std::uint8_t b = 0;
        const std::uint8_t d =
            i < default_value.size() ? static_cast<std::uint8_t>(default_value[i]) : 0;
        PersistU8(b, stream, d);
        value.push_back(static_cast<char>(b));
      }
      return;
    }
  }
}

void PersistFloatArray(float* values, std::int32_t capacity, CPersistStream& stream) {
  if (capacity < 0) capacity = 0;
  std::uint32_t count = static_cast<std::uint32_t>(capacity);
  PersistU32(count, stream, 0);
  if (stream.mode() != ePS_Read) {
    for (std::int32_t i = 0; i < capacity; ++i) PersistFloat(values[i], stream, 0.0f);
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i < static_cast<std::uint32_t>(capacity)) {
      PersistFloat(values[i], stream, 0.0f);
      continue;
    }
    // Entries beyond the array are read past, never stored; a damaged
    // count stops at the end of the data.
    if (stream.remaining() < 4) break;
    float ignored = 0.0f;
    PersistFloat(ignored, stream, 0.0f);
  }
}

void BeginPersistObject(CPersistentObject* object, std::uint32_t class_id, CPersistStream& stream,
                        std::int16_t version) {
  auto& stack = PersistHeaderStack();
  stack.push_back(PersistRecord{class_id, version, version, 0, 0});
  if (stream.mode() == ePS_Measure) {
    stream.AddMeasured(PersistHeader::kSize);
    return;
  }
  if (!stream.bound() || stream.remaining() < PersistHeader::kSize) return;
  if (stream.mode() == ePS_Write) {
    CPersistStream measure = stream;
    measure.set_mode(ePS_Measure);
    measure.set_measured(0);
    // The measuring run opens and closes its own records above this one.
    const std::size_t depth = stack.size();
    if (object != nullptr) object->Serialize(measure);
    stack.resize(depth);
    PersistRecord& top = stack.back();
    top.storedSize = static_cast<std::int16_t>(measure.measured());
    top.consumed = 0;
    std::uint32_t id = class_id;
    std::int16_t v = top.storedVersion;
    std::int16_t size = top.storedSize;
    PersistU32(id, stream, 0);
    PersistU16(v, stream, 0);
    PersistU16(size, stream, 0);
    return;
  }
  std::uint32_t id = 0xFFFFFFFF;
  std::int16_t v = -1;
  std::int16_t size = 0;
  PersistU32(id, stream, 0xFFFFFFFF);
  PersistU16(v, stream, -1);
  PersistU16(size, stream, 0);
  PersistRecord& top = stack.back();
  top.classID = id;
  top.storedVersion = v;
  top.storedSize = size;
}

void EndPersistObject(CPersistentObject*, std::uint32_t, CPersistStream& stream) {
  auto& stack = PersistHeaderStack();
  if (stack.empty()) return;
  const PersistRecord r = stack.back();
  stack.pop_back();
  if (stream.mode() == ePS_Measure) return;
  if (r.storedVersion > r.ownVersion && r.storedSize > r.consumed) {
    // Step over what a newer writer appended; the bytes stepped over count
    // as consumed by the enclosing objects, so they do not skip them again.
    const std::uint8_t* before = stream.cursor();
    stream.Skip(static_cast<std::size_t>(r.storedSize - r.consumed));
    const auto skipped = static_cast<std::int32_t>(stream.cursor() - before);
    for (PersistRecord& outer : stack) outer.consumed += skipped;
  }
}

void BindSongObjectBlock(CPersistentObject* object, std::int32_t table_offset,
                         std::int32_t header_size, CPersistStream& stream) {
  if (stream.mode() == ePS_Measure) return;
  PersistHeaderStack().clear();
  stream.Unbind();
  CSong* song = stream.song() != nullptr ? stream.song() : CurrentSong();
  if (song == nullptr) return;
  if (stream.mode() == ePS_Write) {
    CPersistStream measure(ePS_Measure, stream.native(), song);
    if (object != nullptr) object->Serialize(measure);
    PersistHeaderStack().clear();
    std::int32_t total = measure.measured() + header_size;
    total = (total + 1) & ~1;
    if (total > 32766) {
      base::SystemLogF(
          "SongObjects of {} bytes are too large to be stored; the stored ones are kept", total);
      return;
    }
    std::uint8_t* block =
        song->ReplaceConfigObject(table_offset, static_cast<std::uint32_t>(total));
    if (block == nullptr || block == song->Sentinel()) return;
    const std::uint32_t size = GetBlockSize(song, kTableConfig, block);
    if (size < static_cast<std::uint32_t>(header_size)) return;
    std::memset(block + header_size, 0, size - static_cast<std::uint32_t>(header_size));
    stream.Bind(block, block + header_size, block + size);
    return;
  }
  std::uint32_t size = 0;
  std::uint8_t* block = song->GetConfigObject(table_offset, &size);
  if (block == nullptr || block == song->Sentinel() ||
      size < static_cast<std::uint32_t>(header_size))
    return;
  stream.Bind(block, block + header_size, block + size);
}

}  // namespace pdx
