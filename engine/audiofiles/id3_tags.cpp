#include "audiofiles/id3_tags.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "audiofiles/data_source.h"
#include "base/endian.h"

namespace pdx {
namespace {

const char* const kGenres[148] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Trash Metal", "Anime", "JPop", "Synthpop"};

struct KeyEntry {
  const char* id;
  const char* id22;
  const char* key;
};
const KeyEntry kKeys[] = {
    {"TALB", "TAL", "album"},        {"COMM", "COM", "comments"},  {"TPE1", "TP1", "artist"},
    {"TBPM", "TBP", "tempo"},        {"TKEY", "TKE", "key signature"},
    {"TRCK", "TRK", "track number"}, {"TYER", "TYE", "year"},      {"TCOM", "TCM", "composer"},
    {"TEXT", "TXT", "lyricist"},     {"TCON", "TCO", "genre"},     {"TIT2", "TT2", "title"},
    {"TCOP", "TCR", "copyright"},    {"TENC", "TEN", "encoding application"},
};

const char* KeyFor(const std::uint8_t* id, bool v22) {
  for (const auto& k : kKeys) {
    if (v22 ? std::memcmp(id, k.id22, 3) == 0 : std::memcmp(id, k.id, 4) == 0) return k.key;
  }
  return nullptr;
}

std::uint32_t Syncsafe(const std::uint8_t* p) {
  return (std::uint32_t{p[0] & 0x7Fu} << 21) | (std::uint32_t{p[1] & 0x7Fu} << 14) |
         (std::uint32_t{p[2] & 0x7Fu} << 7) | (p[3] & 0x7Fu);
}

void PutUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Latin1(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) PutUtf8(s, p[i]);
  return s;
}

std::string Utf16(const std::uint8_t* p, std::size_t n, bool big) {
  std::string s;
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    std::uint32_t u = big ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
      const std::uint32_t lo = big ? (p[i + 2] << 8) | p[i + 3] : (p[i + 3] << 8) | p[i + 2];
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    PutUtf8(s, u);
  }
  return s;
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (int k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The length of a text up to its terminator (a whole code unit of zero for
// the 16-bit encodings).
std::size_t TextLength(const std::uint8_t* p, std::size_t n, std::uint8_t encoding) {
  if (encoding == 1 || encoding == 2) {
    std::size_t i = 0;
    while (i + 1 < n && !(p[i] == 0 && p[i + 1] == 0)) i += 2;
    return std::min(i, n & ~std::size_t{1});
  }
  std::size_t i = 0;
  while (i < n && p[i] != 0) ++i;
  return i;
}

std::string Decode(const std::uint8_t* p, std::size_t n, std::uint8_t encoding) {
  switch (encoding) {
    case 1: {
      bool big = false;
      if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        big = true;
        p += 2;
        n -= 2;
      } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        p += 2;
        n -= 2;
      }
      return Utf16(p, n, big);
    }
    case 2: return Utf16(p, n, true);
    case 3: {
      std::string s(reinterpret_cast<const char*>(p), n);
      return ValidUtf8(s) ? s : std::string();
    }
    default: return Latin1(p, n);
  }
}

std::uint64_t ParseHex(const std::string& text, std::size_t at, int digits) {
  std::uint64_t v = 0;
  for (int i = 0; i < digits && at + i < text.size(); ++i) {
    const char c = text[at + i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return v;
}

void StoreGenre(PropertyDictionary* dict, const std::string& text) {
  if (text.empty() || text[0] != '(') {
    if (!text.empty()) dict->SetValue("genre", foundation::Value(text));
    return;
  }
  std::size_t i = 0;
  while (i < text.size() && text[i] == '(') ++i;
  std::string digits;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits.size() < 255; ++i) {
    digits.push_back(text[i]);
  }
  if (digits.empty()) return;
  unsigned number = 0;
  for (char c : digits) number = std::min(1000u, number * 10 + static_cast<unsigned>(c - '0'));
  if (const char* name = Id3GenreName(number)) dict->SetValue("genre", foundation::Value(name));
}

// One frame: the key's value from its data. Returns false to skip.
void StoreFrame(PropertyDictionary* dict, const char* key, const std::uint8_t* id, bool v22,
                const std::uint8_t* data, std::size_t size, GaplessRecord* gapless) {
  if (size == 0) return;
  const bool comment = v22 ? std::memcmp(id, "COM", 3) == 0 : std::memcmp(id, "COMM", 4) == 0;
  const std::uint8_t encoding = data[0];
  const std::uint8_t* p = data + 1;
  std::size_t n = size - 1;
  if (comment) {
    if (n < 3) return;
    p += 3;
    n -= 3;
    if (n >= 9 && std::memcmp(p, "Dulc", 4) == 0 && p[8] == 0) {
      const std::string kind(reinterpret_cast<const char*>(p + 4), 4);
      p += 9;
      n -= 9;
      if (kind != "SMPB") return;
      GaplessRecord record;
      const std::string text = Decode(p, TextLength(p, n, encoding), encoding);
      if (ParseSMPB(text, &record) != 0) return;
      dict->SetSInt32("encoding delay", static_cast<std::int32_t>(record.encoding_delay));
      dict->SetSInt32("encoding drain", static_cast<std::int32_t>(record.encoding_drain));
      dict->SetSInt64("exact duration in frames", static_cast<std::int64_t>(record.total_frames));
      if (gapless) *gapless = record;
      return;
    }
    // Any other description is skipped up to its terminator.
    const std::size_t d = TextLength(p, n, encoding);
    const std::size_t terminator = (encoding == 1 || encoding == 2) ? 2 : 1;
    if (d + terminator > n) return;
    p += d + terminator;
    n -= d + terminator;
  } else if (id[0] != 'T') {
    return;
  }
  // The whole text, whatever its length.
  const std::string text = Decode(p, TextLength(p, n, encoding), encoding);
  if (text.empty()) return;
  if (std::strcmp(key, "genre") == 0) {
    StoreGenre(dict, text);
  } else if (std::strcmp(key, "comments") == 0) {
    AppendComment(dict, text);
  } else {
    dict->SetValue(key, foundation::Value(text));
  }
}

}  // namespace

const char* Id3GenreName(unsigned number) { return number < 148 ? kGenres[number] : nullptr; }

void AppendComment(PropertyDictionary* dict, const std::string& text) {
  if (!dict || text.empty()) return;
  std::string old;
  if (dict->GetString("comments", &old) && !old.empty()) {
    dict->SetValue("comments", foundation::Value(old + "\n\n" + text));
  } else {
    dict->SetValue("comments", foundation::Value(text));
  }
}

OSStatus ParseSMPB(const std::string& text, GaplessRecord* record) {
  *record = GaplessRecord{};
  record->first = static_cast<std::uint32_t>(ParseHex(text, 1, 8));
  record->encoding_delay = static_cast<std::uint32_t>(ParseHex(text, 10, 8));
  record->encoding_drain = static_cast<std::uint32_t>(ParseHex(text, 19, 8));
  record->total_frames = ParseHex(text, 28, 16);
  return record->total_frames != 0 ? 0 : afstatus::kParam;
}

void ReadId3Tag(DataSourceBase* source, std::int64_t offset, PropertyDictionary* dict,
                GaplessRecord* gapless) {
  if (!source || !dict) return;
  std::uint8_t header[10];
  std::uint32_t got = 0;
  if (source->Read(0, kPositionFromStart, 0, offset, 10, header, &got) != 0 || got != 10) return;
  if (std::memcmp(header, "ID3", 3) != 0) return;
  const std::uint8_t version = header[3];
  const std::uint8_t flags = header[5];
  const std::uint64_t size = Syncsafe(header + 6);
  const bool v22 = version <= 2;
  const std::uint64_t footer = (flags & 0x10) ? 10 : 0;
  const std::uint64_t end = size + 10 + footer;
  const std::uint64_t h = v22 ? 6 : 10;
  std::uint64_t p = 10;
  // An extended header is stepped over.
  if ((flags & 0x40) && !v22) {
    std::uint8_t ext[4];
    if (source->Read(0, kPositionFromStart, 0, offset + 10, 4, ext, &got) != 0 || got != 4) return;
    p += version >= 4 ? Syncsafe(ext) : base::LoadBE<std::uint32_t>(ext) + 4u;
  }
  std::vector<std::uint8_t> frame;
  while (p + footer + h <= end) {
    std::uint8_t fh[10];
    if (source->Read(0, kPositionFromStart, 0, offset + static_cast<std::int64_t>(p),
                     static_cast<std::uint32_t>(h), fh, &got) != 0 || got != h) {
      return;
    }
    if (fh[0] == 0 && fh[1] == 0 && fh[2] == 0) return;  // padding
    std::uint64_t data_size;
    if (v22) {
      data_size = (std::uint32_t{fh[3]} << 16) | (std::uint32_t{fh[4]} << 8) | fh[5];
    } else {
      data_size = version >= 4 ? Syncsafe(fh + 4) : base::LoadBE<std::uint32_t>(fh + 4);
    }
    const std::uint64_t length = h + data_size;
    if (p + length > end - footer) return;  // a frame past the tag: damaged
    const char* key = KeyFor(fh, v22);
    // Frames of 4096 bytes or more are stepped over by their size.
    if (key && length < 4096 && data_size > 0) {
      frame.resize(data_size);
      if (source->Read(0, kPositionFromStart, 0, offset + static_cast<std::int64_t>(p + h),
                       static_cast<std::uint32_t>(data_size), frame.data(), &got) != 0 ||
          got != data_size) {
        return;
      }
      StoreFrame(dict, key, fh, v22, frame.data(), frame.size(), gapless);
    }
    p += length;
  }
}

OSStatus ReadId3v1Block(PropertyDictionary* dict, DataSourceBase* source) {
  if (!dict || !source) return afstatus::kParam;
  std::uint8_t b[128];
  std::uint32_t got = 0;
  const OSStatus st = source->Read(0, kPositionFromEnd, 0, -128, 128, b, &got);
  if (st != 0 && st != afstatus::kEndOfFile) return st;
  if (got != 128) return afstatus::kEndOfFile;
  auto field = [&](std::size_t at, const char* key) {
    if (b[at] == 0) return;
    std::size_t n = 30;
    while (n > 0 && b[at + n - 1] == ' ') --n;
    const std::string s = Latin1(b + at, n);
    if (!s.empty()) dict->SetValue(key, foundation::Value(s));
  };
  field(3, "title");
  field(33, "artist");
  field(63, "album");
  field(97, "comments");
  if (b[93] != 0) dict->SetValue("year", foundation::Value(Latin1(b + 93, 4)));
  if (const char* name = Id3GenreName(b[127])) dict->SetValue("genre", foundation::Value(name));
  return 0;
}

}  // namespace pdx
