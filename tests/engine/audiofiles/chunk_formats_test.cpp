#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audiofiles/aiff_file.h"
#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/data_source.h"
#include "audiofiles/id3_tags.h"
#include "audiofiles/stream_description.h"
#include "audiofiles/wave_file.h"
#include "audiofiles_test_support.h"
#include "base/endian.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

constexpr std::uint32_t kBE16 = fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked;
constexpr std::uint32_t kLE16 = fmtflag::kSignedInteger | fmtflag::kPacked;

std::vector<std::uint8_t> WriteFile(const std::string& path, std::uint32_t type,
                                    const AudioStreamBasicDescription& f, std::uint32_t frames,
                                    AudioFileRef** keep = nullptr) {
  AudioFileRef* ref = nullptr;
  EXPECT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, type, &f, nullptr, &ref), 0);
  if (!ref) return {};
  std::vector<std::uint8_t> data(static_cast<std::size_t>(frames) * f.mBytesPerFrame);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  AudioFileRequest w;
  w.requestCount = frames;
  w.byteCount = static_cast<std::uint32_t>(data.size());
  w.buffer = data.data();
  EXPECT_EQ(AudioFileRefWrite(ref, &w), 0);
  if (keep) {
    *keep = ref;
  } else {
    EXPECT_EQ(AudioFileRefClose(ref), 0);
  }
  return data;
}

std::uint32_t BE32(const std::vector<std::uint8_t>& b, std::size_t at) { return base::LoadBE<std::uint32_t>(b.data() + at); }
std::uint32_t LE32(const std::vector<std::uint8_t>& b, std::size_t at) { return base::LoadLE<std::uint32_t>(b.data() + at); }

TEST(ChunkFormatsTest, NewFilesPutTheirAudioAt4096) {
  ScratchFolder folder;
  const auto aiff_data = WriteFile(folder.File("a.aiff"), Fcc("AIFF"), Pcm(44100, 2, 16, kBE16), 100);
  auto b = testing::ReadAll(folder.File("a.aiff"));
  ASSERT_EQ(b.size(), 4096u + 400);
  EXPECT_EQ(BE32(b, 0), Fcc("FORM"));
  EXPECT_EQ(BE32(b, 4), 4088u + 400);
  EXPECT_EQ(BE32(b, 12), Fcc("COMM"));
  EXPECT_EQ(BE32(b, 38), Fcc("FLLR"));
  EXPECT_EQ(BE32(b, 42), 4034u);
  EXPECT_EQ(BE32(b, 4080), Fcc("SSND"));
  EXPECT_EQ(BE32(b, 4084), 408u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data() + 22), 100u);  // frames in COMM
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 4096, b.end()), aiff_data);

  WriteFile(folder.File("a.aifc"), Fcc("AIFC"), Pcm(44100, 2, 32, fmtflag::kFloat | fmtflag::kBigEndian | fmtflag::kPacked), 10);
  b = testing::ReadAll(folder.File("a.aifc"));
  EXPECT_EQ(BE32(b, 12), Fcc("FVER"));
  EXPECT_EQ(BE32(b, 24), Fcc("COMM"));
  EXPECT_EQ(BE32(b, 24 + 8 + 18), Fcc("fl32"));
  EXPECT_EQ(BE32(b, 4080), Fcc("SSND"));

  const auto wave_data = WriteFile(folder.File("a.wav"), Fcc("WAVE"), Pcm(48000, 2, 16, kLE16), 100);
  b = testing::ReadAll(folder.File("a.wav"));
  ASSERT_EQ(b.size(), 4096u + 400);
  EXPECT_EQ(BE32(b, 12), Fcc("fmt "));
  EXPECT_EQ(LE32(b, 16), 16u);
  EXPECT_EQ(BE32(b, 36), Fcc("FLLR"));
  EXPECT_EQ(LE32(b, 40), 4044u);
  EXPECT_EQ(BE32(b, 4088), Fcc("data"));
  EXPECT_EQ(LE32(b, 4092), 400u);
  EXPECT_EQ(LE32(b, 4), b.size() - 8);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 4096, b.end()), wave_data);
}

TEST(ChunkFormatsTest, WritableByteOrders) {
  ScratchFolder folder;
  AudioFileRef* ref = nullptr;
  const auto le24 = Pcm(44100, 2, 24, kLE16);
  EXPECT_EQ(AudioFileRefCreateAtPath(folder.File("x.aiff").c_str(), 0, 3, Fcc("AIFC"), &le24, nullptr, &ref),
            afstatus::kUnsupportedDataFormat);
  const auto be16 = Pcm(44100, 2, 16, kBE16);
  EXPECT_EQ(AudioFileRefCreateAtPath(folder.File("x.wav").c_str(), 0, 3, Fcc("WAVE"), &be16, nullptr, &ref),
            afstatus::kUnsupportedDataFormat);
  const auto f32 = Pcm(44100, 2, 32, fmtflag::kFloat | fmtflag::kBigEndian | fmtflag::kPacked);
  EXPECT_EQ(AudioFileRefCreateAtPath(folder.File("x.aiff").c_str(), 0, 3, Fcc("AIFF"), &f32, nullptr, &ref),
            afstatus::kUnsupportedDataFormat);
}

TEST(ChunkFormatsTest, DamagedHeadersAreRefused) {
  ScratchFolder folder;
  WriteFile(folder.File("good.aiff"), Fcc("AIFF"), Pcm(44100, 2, 16, kBE16), 100);
  auto bytes = testing::ReadAll(folder.File("good.aiff"));
  struct Case {
    const char* name;
    std::size_t keep;
    OSStatus status;
  } cases[] = {
      {"cut in COMM", 30, afstatus::kInvalidFile},
      {"cut before SSND", 2000, afstatus::kInvalidFile},
      {"cut in the audio", 4200, 0},
      {"only FORM", 12, afstatus::kInvalidFile},
  };
  for (const auto& c : cases) {
    const std::string path = folder.File("cut.aiff");
    testing::WriteBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep)));
    AudioFileRef* ref = nullptr;
    EXPECT_EQ(AudioFileRefOpenAtPath(path.c_str(), 0, 1, Fcc("AIFF"), nullptr, nullptr, &ref), c.status) << c.name;
    if (ref) {
      std::int64_t packets = 0;
      std::uint32_t size = 8;
      AudioFileRefGetProperty(ref, Fcc("pcnt"), &size, &packets);
      EXPECT_EQ(packets, (4200 - 4096) / 4) << c.name;
      AudioFileRefClose(ref);
    }
  }
  // A WAVE whose audio comes before its format.
  std::vector<std::uint8_t> w;
  testing::PutBE32(w, Fcc("RIFF"));
  testing::PutLE32(w, 4 + 12 + 24);
  testing::PutBE32(w, Fcc("WAVE"));
  testing::PutBE32(w, Fcc("data"));
  testing::PutLE32(w, 4);
  testing::PutLE32(w, 0);
  testing::PutBE32(w, Fcc("fmt "));
  testing::PutLE32(w, 16);
  testing::PutLE16(w, 1);
  testing::PutLE16(w, 1);
  testing::PutLE32(w, 8000);
  testing::PutLE32(w, 16000);
  testing::PutLE16(w, 2);
  testing::PutLE16(w, 16);
  testing::WriteBytes(folder.File("order.wav"), w);
  AudioFileRef* ref = nullptr;
  EXPECT_EQ(AudioFileRefOpenAtPath(folder.File("order.wav").c_str(), 0, 1, 0, nullptr, nullptr, &ref),
            afstatus::kInvalidFile);
}

TEST(ChunkFormatsTest, SizesShrinkOnlyAndFramesFollow) {
  ScratchFolder folder;
  const std::string path = folder.File("s.aiff");
  WriteFile(path, Fcc("AIFF"), Pcm(44100, 2, 16, kBE16), 100);
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefOpenAtPath(path.c_str(), 0, 3, 0, nullptr, nullptr, &ref), 0);
  std::int64_t bigger = 404, smaller = 200;
  EXPECT_EQ(AudioFileRefSetProperty(ref, Fcc("bcnt"), 8, &bigger), afstatus::kOperationNotSupported);
  EXPECT_EQ(AudioFileRefSetProperty(ref, Fcc("bcnt"), 8, &smaller), 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  const auto b = testing::ReadAll(path);
  EXPECT_EQ(b.size(), 4096u + 200);
  EXPECT_EQ(BE32(b, 4084), 208u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data() + 22), 50u);
}

std::vector<std::uint8_t> MarkerList(const std::vector<std::pair<double, const char*>>& markers,
                                     std::vector<std::string>* names) {
  std::vector<std::uint8_t> bytes(MarkerListSize(static_cast<std::uint32_t>(markers.size())));
  auto* list = reinterpret_cast<AudioFileMarkerList*>(bytes.data());
  list->count = static_cast<std::uint32_t>(markers.size());
  names->reserve(markers.size());
  for (std::size_t i = 0; i < markers.size(); ++i) {
    list->markers[i].frame_position = markers[i].first;
    list->markers[i].marker_id = static_cast<std::int32_t>(i + 1);
    if (markers[i].second) {
      names->push_back(markers[i].second);
      list->markers[i].name = &names->back();
    }
  }
  return bytes;
}

TEST(ChunkFormatsTest, MarkersRoundTripWithTheirNames) {
  ScratchFolder folder;
  struct Case {
    const char* file;
    std::uint32_t type;
    AudioStreamBasicDescription format;
    double first_read;  // where 10.5 lands
  } cases[] = {
      {"m.aiff", Fcc("AIFF"), Pcm(44100, 2, 16, kBE16), 11.0},
      {"m.wav", Fcc("WAVE"), Pcm(44100, 2, 16, kLE16), 10.0},
  };
  for (const auto& c : cases) {
    AudioFileRef* ref = nullptr;
    WriteFile(folder.File(c.file), c.type, c.format, 100, &ref);
    ASSERT_NE(ref, nullptr);
    std::vector<std::string> names;
    auto bytes = MarkerList({{10.5, "verse"}, {50, "chorus"}, {70, nullptr}}, &names);
    ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("mkls"), static_cast<std::uint32_t>(bytes.size()), bytes.data()), 0) << c.file;
    ASSERT_EQ(AudioFileRefClose(ref), 0);
    // The audio still starts at 4096.
    ASSERT_EQ(AudioFileRefOpenAtPath(folder.File(c.file).c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
    std::int64_t offset = 0;
    std::uint32_t size = 8;
    ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("doff"), &size, &offset), 0);
    EXPECT_EQ(offset, 4096) << c.file;
    std::uint32_t info = 0, writable = 0;
    ASSERT_EQ(FileObjectGetPropertyInfo(ref->converters[0]->file(), Fcc("mkls"), &info, &writable), 0);
    EXPECT_EQ(info, MarkerListSize(3));
    std::vector<std::uint8_t> out(MarkerListSize(2));
    size = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("mkls"), &size, out.data()), 0);
    auto* list = reinterpret_cast<AudioFileMarkerList*>(out.data());
    ASSERT_EQ(list->count, 2u) << c.file;
    EXPECT_EQ(list->markers[0].frame_position, c.first_read) << c.file;
    ASSERT_NE(list->markers[0].name, nullptr);
    EXPECT_EQ(*static_cast<std::string*>(list->markers[0].name), "verse");
    EXPECT_EQ(*static_cast<std::string*>(list->markers[1].name), "chorus");
    for (std::uint32_t i = 0; i < list->count; ++i) delete static_cast<std::string*>(list->markers[i].name);
    EXPECT_EQ(AudioFileRefClose(ref), 0);
  }
}

TEST(ChunkFormatsTest, WaveChannelMasksMakeTheExtensibleForm) {
  ScratchFolder folder;
  AudioFileRef* ref = nullptr;
  WriteFile(folder.File("e.wav"), Fcc("WAVE"), Pcm(48000, 2, 24, kLE16), 10, &ref);
  ASSERT_NE(ref, nullptr);
  std::uint8_t layout[32] = {};
  const std::uint32_t tag = kChannelLayoutTagUseBitmap;
  std::uint32_t bitmap = 0x7;
  std::memcpy(layout, &tag, 4);
  std::memcpy(layout + 4, &bitmap, 4);
  EXPECT_EQ(AudioFileRefSetProperty(ref, Fcc("cmap"), 32, layout), afstatus::kParam);
  bitmap = 0x3;
  std::memcpy(layout + 4, &bitmap, 4);
  EXPECT_EQ(AudioFileRefSetProperty(ref, Fcc("cmap"), 32, layout), 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  const auto b = testing::ReadAll(folder.File("e.wav"));
  EXPECT_EQ(BE32(b, 4088), Fcc("data"));
  ChunkRecord fmt{};
  for (std::size_t at = 12; at + 8 <= b.size();) {
    if (BE32(b, at) == Fcc("fmt ")) {
      fmt = {Fcc("fmt "), LE32(b, at + 4) + 8ull, at};
      break;
    }
    at += 8 + ((LE32(b, at + 4) + 1) & ~1u);
  }
  ASSERT_EQ(fmt.size, 48u);
  EXPECT_EQ(base::LoadLE<std::uint16_t>(b.data() + fmt.offset + 8), 0xFFFE);
  EXPECT_EQ(LE32(b, fmt.offset + 8 + 20), 3u);
}

TEST(StreamDescriptionTest, CompletesKnownCodes) {
  struct Case {
    std::uint32_t id, channels, bits;
    bool is_float;
    std::uint32_t bpf, flags, fpp, bpp;
  } cases[] = {
      {kFormatLinearPCM, 2, 24, false, 6, 0xC, 1, 6},
      {kFormatLinearPCM, 1, 20, false, 3, 0x14, 1, 3},
      {kFormatLinearPCM, 2, 32, true, 8, 0x9, 1, 8},
      {kFormatLinearPCM, 1, 8, false, 1, 0x8, 1, 1},
      {Fcc("ima4"), 2, 0, false, 0, 0, 64, 68},
  };
  for (const auto& c : cases) {
    AudioStreamBasicDescription d{};
    d.mFormatID = c.id;
    d.mChannelsPerFrame = c.channels;
    d.mBitsPerChannel = c.bits;
    ASSERT_EQ(CompleteStreamDescription(&d, c.is_float), 0);
    EXPECT_EQ(d.mBytesPerFrame, c.bpf);
    EXPECT_EQ(d.mFormatFlags, c.flags);
    EXPECT_EQ(d.mFramesPerPacket, c.fpp);
    EXPECT_EQ(d.mBytesPerPacket, c.bpp);
  }
}

class BytesSource final : public DataSourceBase {
 public:
  explicit BytesSource(std::vector<std::uint8_t> b) : DataSourceBase(false), bytes_(std::move(b)) {}
  OSStatus GetSize(std::int64_t* out) override {
    *out = static_cast<std::int64_t>(bytes_.size());
    return 0;
  }
  OSStatus SetSize(std::int64_t) override { return afstatus::kParam; }
  OSStatus GetPosition(std::int64_t* out) override {
    *out = 0;
    return 0;
  }
  OSStatus Read(std::uint16_t, std::uint16_t mode, std::uint16_t, std::int64_t p, std::uint32_t n,
                void* b, std::uint32_t* got) override {
    if (mode == kPositionFromEnd) p += static_cast<std::int64_t>(bytes_.size());
    if (p < 0 || static_cast<std::uint64_t>(p) > bytes_.size()) return afstatus::kParam;
    const std::size_t k = std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(p));
    std::memcpy(b, bytes_.data() + p, k);
    *got = static_cast<std::uint32_t>(k);
    return k == n ? 0 : afstatus::kEndOfFile;
  }
  OSStatus Write(std::uint16_t, std::uint16_t, std::uint16_t, std::int64_t, std::uint32_t, const void*,
                 std::uint32_t*) override {
    return afstatus::kParam;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> Tag(int version, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& frames,
                              std::uint8_t flags = 0) {
  std::vector<std::uint8_t> body;
  for (const auto& [id, data] : frames) {
    body.insert(body.end(), id.begin(), id.end());
    if (version == 2) {
      body.push_back(static_cast<std::uint8_t>(data.size() >> 16));
      body.push_back(static_cast<std::uint8_t>(data.size() >> 8));
      body.push_back(static_cast<std::uint8_t>(data.size()));
    } else {
      const auto n = static_cast<std::uint32_t>(data.size());
      if (version == 4) {
        testing::PutBE32(body, ((n >> 21) & 0x7F) << 24 | ((n >> 14) & 0x7F) << 16 | ((n >> 7) & 0x7F) << 8 | (n & 0x7F));
      } else {
        testing::PutBE32(body, n);
      }
      body.push_back(0);
      body.push_back(0);
    }
    body.insert(body.end(), data.begin(), data.end());
  }
  std::vector<std::uint8_t> tag = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags};
  const auto n = static_cast<std::uint32_t>(body.size());
  tag.push_back(static_cast<std::uint8_t>((n >> 21) & 0x7F));
  tag.push_back(static_cast<std::uint8_t>((n >> 14) & 0x7F));
  tag.push_back(static_cast<std::uint8_t>((n >> 7) & 0x7F));
  tag.push_back(static_cast<std::uint8_t>(n & 0x7F));
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

std::vector<std::uint8_t> Text(const std::string& s, std::uint8_t encoding = 0) {
  std::vector<std::uint8_t> d = {encoding};
  d.insert(d.end(), s.begin(), s.end());
  return d;
}

TEST(Id3Test, FramesFillTheDictionary) {
  std::vector<std::uint8_t> comment = {0, 'e', 'n', 'g', 0};
  for (char c : std::string("A")) comment.push_back(static_cast<std::uint8_t>(c));
  std::vector<std::uint8_t> comment_b = {0, 'e', 'n', 'g', 0, 'B'};
  std::string long_title(600, 'x');
  std::vector<std::uint8_t> big(5000, 'y');
  big[0] = 0;
  std::vector<std::uint8_t> utf16 = {1, 0xFF, 0xFE, 'H', 0, 'i', 0};
  BytesSource source(Tag(3, {{"TCON", Text("(17)")},
                             {"COMM", comment},
                             {"TXXX", big},
                             {"COMM", comment_b},
                             {"TIT2", Text(long_title)},
                             {"TPE1", utf16}}));
  auto dict = PropertyDictionary::NewMutable();
  ReadId3Tag(&source, 0, &dict, nullptr);
  std::string s;
  ASSERT_TRUE(dict.GetString("genre", &s));
  EXPECT_EQ(s, "Rock");
  ASSERT_TRUE(dict.GetString("comments", &s));
  EXPECT_EQ(s, "A\n\nB");
  ASSERT_TRUE(dict.GetString("title", &s));
  EXPECT_EQ(s.size(), 600u);
  ASSERT_TRUE(dict.GetString("artist", &s));
  EXPECT_EQ(s, "Hi");

  struct Genre {
    const char* text;
    const char* expect;
  } genres[] = {{"(17)Rock and more", "Rock"}, {"(200)", nullptr}, {"Synthpop", "Synthpop"}};
  for (const auto& g : genres) {
    BytesSource one(Tag(4, {{"TCON", Text(g.text)}}));
    auto d = PropertyDictionary::NewMutable();
    ReadId3Tag(&one, 0, &d, nullptr);
    std::string got;
    EXPECT_EQ(d.GetString("genre", &got), g.expect != nullptr) << g.text;
    if (g.expect) {
      EXPECT_EQ(got, g.expect);
    }
  }
  BytesSource v22(Tag(2, {{"TT2", Text("T")}, {"TP1", Text("P")}, {"COM", {0, 'e', 'n', 'g', 0, 'C'}}}));
  auto d = PropertyDictionary::NewMutable();
  ReadId3Tag(&v22, 0, &d, nullptr);
  EXPECT_TRUE(d.GetString("title", &s) && s == "T");
  EXPECT_TRUE(d.GetString("artist", &s) && s == "P");
  EXPECT_TRUE(d.GetString("comments", &s) && s == "C");

  GaplessRecord g;
  EXPECT_EQ(ParseSMPB(" 00000000 00000840 000001C0 0000000000046E00", &g), 0);
  EXPECT_EQ(g.encoding_delay, 0x840u);
  EXPECT_EQ(g.total_frames, 0x46E00u);
}

TEST(Id3Test, Version1Block) {
  std::vector<std::uint8_t> b(200, 0);
  std::vector<std::uint8_t> block(128, 0);
  std::memcpy(block.data(), "TAG", 3);
  std::memcpy(block.data() + 3, "Song                          ", 30);
  std::memcpy(block.data() + 33, "Band", 4);
  block[127] = 17;
  b.insert(b.end(), block.begin(), block.end());
  BytesSource source(b);
  auto d = PropertyDictionary::NewMutable();
  ASSERT_EQ(ReadId3v1Block(&d, &source), 0);
  std::string s;
  EXPECT_TRUE(d.GetString("title", &s) && s == "Song");
  EXPECT_TRUE(d.GetString("artist", &s) && s.size() == 30);
  EXPECT_TRUE(d.GetString("genre", &s) && s == "Rock");
  EXPECT_FALSE(d.HasKey("year"));
}

}  // namespace
}  // namespace pdx
