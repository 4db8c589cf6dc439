// The persistence stream of the song objects. Every stored object begins
// with an 8-byte header {class identifier u32, version i16, stored size
// i16 (header included)} followed by its members in the order its
// Serialize describes them; nested objects follow as their own header and
// members. One Serialize per class runs in one of three modes: read the
// members from the bound data, write them into it, or only count the bytes
// they take. Readers step over what a newer writer appended.
//
// Stored data is canonical big-endian ("native"); a stream whose native
// flag is clear reads and writes every 16- and 32-bit element byte-swapped
// (data that came from a byte-swapped song).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdx {

class CSong;
class CPersistStream;

// Persistent class identifiers.
inline constexpr std::uint32_t kPersistClassSongObjects = 10000;
inline constexpr std::uint32_t kPersistClassTuning = 10300;
inline constexpr std::uint32_t kPersistClassHermode = 10301;

// The stored header.
struct PersistHeader {
  static constexpr int kSize = 8;
  std::uint32_t persClassID = 0;
  std::int16_t versionID = 0;
  std::int16_t objectSize = 0;
};

// An open object on the header stack.
struct PersistRecord {
  std::uint32_t classID = 0;
  std::int16_t storedVersion = 0;
  std::int16_t ownVersion = 0;
  std::int16_t storedSize = 0;
  // Bytes read or written since the object opened (header included).
  std::int32_t consumed = 0;
};

// The base of every persistent object.
class CPersistentInterface {
 public:
  virtual ~CPersistentInterface() = default;
  virtual void Serialize(CPersistStream& stream) = 0;
};

class CPersistentObject : public CPersistentInterface {
 public:
  ~CPersistentObject() override = default;
};

enum PersistMode : std::int32_t {
  ePS_Read = 1,
  ePS_Measure = 2,
  ePS_Write = 3,
};

class CPersistStream {
 public:
  CPersistStream(PersistMode mode, bool native, CSong* song = nullptr)
      : native_(native ? 1 : 0), mode_(mode), song_(song) {}

  PersistMode mode() const { return mode_; }
  void set_mode(PersistMode mode) { mode_ = mode; }
  bool native() const { return native_ != 0; }
  // The song whose block the stream binds.
  CSong* song() const { return song_; }

  // Binding: the block, the first byte behind its header and the block's end.
  void Bind(std::uint8_t* block, std::uint8_t* data, std::uint8_t* end);
  void Unbind();
  bool bound() const { return data_ != nullptr; }
  std::uint8_t* block() const { return block_; }
  std::uint8_t* cursor() const { return cursor_; }
  std::uint8_t* data_start() const { return data_; }
  std::uint8_t* end() const { return end_; }
  std::size_t remaining() const { return bound() ? static_cast<std::size_t>(end_ - cursor_) : 0; }
  // Moves the cursor on by up to n bytes (never past the end).
  void Skip(std::size_t n);

  std::int32_t measured() const { return measured_; }
  void set_measured(std::int32_t n) { measured_ = n; }
  void AddMeasured(std::int32_t n) { measured_ += n; }

  // Element transfer of w bytes (1, 2 or 4); see PersistU32 and friends.
  // Returns false when the value could not be read (default applies).
  bool Transfer(void* value, int width);

 private:
  std::int32_t native_;
  PersistMode mode_;
  CSong* song_;
  std::uint8_t* block_ = nullptr;
  std::uint8_t* cursor_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::int32_t measured_ = 0;
};

// --- objects ---
void BeginPersistObject(CPersistentObject* object, std::uint32_t class_id, CPersistStream& stream,
                        std::int16_t version);
void EndPersistObject(CPersistentObject* object, std::uint32_t class_id, CPersistStream& stream);
// The innermost open object (null when none).
const PersistRecord* TopPersistRecord();
// The process-wide stack of open objects.
std::vector<PersistRecord>& PersistHeaderStack();

// --- elements (the default is what a read gives when the data ends) ---
void PersistU32(std::uint32_t& value, CPersistStream& stream, std::uint32_t default_value);
void PersistU32(std::int32_t& value, CPersistStream& stream, std::int32_t default_value);
void PersistU16(std::uint16_t& value, CPersistStream& stream, std::uint16_t default_value);
void PersistU16(std::int16_t& value, CPersistStream& stream, std::int16_t default_value);
void PersistU8(std::uint8_t& value, CPersistStream& stream, std::uint8_t default_value);
void PersistFloat(float& value, CPersistStream& stream, float default_value);
void PersistString(std::string& value, CPersistStream& stream, const std::string& default_value);
// A count, then that many floats. A read sets as many entries as were
// stored and never writes past `capacity`; a write stores all `capacity`.
void PersistFloatArray(float* values, std::int32_t capacity, CPersistStream& stream);

// Binds the stream to the song's block at an offset of its table of
// numbered configuration objects (the data begins behind a header of
// `header_size` bytes). Writing first measures the object and replaces
// the block by one of the right size; reading binds the existing block or
// nothing. Measuring does nothing.
void BindSongObjectBlock(CPersistentObject* object, std::int32_t table_offset,
                         std::int32_t header_size, CPersistStream& stream);

}  // namespace pdx
