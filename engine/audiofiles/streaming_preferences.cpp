#include "audiofiles/streaming_preferences.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/user_defaults.h"

namespace pdx {
namespace {

std::atomic<std::uint32_t> g_stream_trace_flags{0};

// The stored value of a key: numbers, and strings parsed as integers.
std::optional<std::int64_t> Stored(const char* key) {
  auto value = foundation::UserDefaults::Standard().ObjectForKey(key);
  if (!value) return std::nullopt;
  if (value->is_integer()) return value->as_int();
  if (value->type() == foundation::Value::Type::kReal) return value->as_int();
  if (value->type() == foundation::Value::Type::kString) {
    return std::strtoll(value->as_string().c_str(), nullptr, 10);
  }
  return std::nullopt;
}

void Store(const char* key, std::int64_t value) {
  foundation::UserDefaults::Standard().SetInteger(key, value);
}

std::int64_t ReadKey(const char* key, std::int64_t fallback) {
  if (auto v = Stored(key)) return *v;
  Store(key, fallback);
  return fallback;
}

std::uint32_t ReadOrStore(const char* key, std::int64_t fallback, std::uint32_t* io) {
  if (io && *io != kStreamPrefKeep) {
    auto v = Stored(key);
    if (!v || *v != static_cast<std::int64_t>(*io)) Store(key, *io);
    return *io;
  }
  const auto value = static_cast<std::uint32_t>(ReadKey(key, fallback));
  if (io) *io = value;
  return value;
}

void CopyCut(std::array<char, 31>& to, const std::string& from) {
  to.fill(0);
  std::copy_n(from.begin(), std::min<std::size_t>(from.size(), 30), to.begin());
}

bool ContainsNoCase(const std::string& hay, const char* needle) {
  std::string h(hay), n(needle);
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !n.empty() && h.find(n) != std::string::npos;
}

}  // namespace

std::uint32_t StreamPrefFlags(std::uint32_t* out) {
  const auto value = static_cast<std::uint32_t>(ReadKey("XSTREAM", 6));
  if (out) *out = value;
  return value;
}

void StreamPrefTrace() { g_stream_trace_flags = static_cast<std::uint32_t>(ReadKey("XSTREAM_TRACE", 0)); }

std::uint32_t StreamPrefReadAhead(std::uint32_t* io) {
  return ReadOrStore("XSTREAM_READAHEAD", 0, io);
}
std::uint32_t StreamPrefFeederRange(std::uint32_t* io) {
  return ReadOrStore("XSTREAM_FEEDERRANGE", 32768, io);
}

int FlushStreamTrace() { return 0; }

std::uint16_t StreamingTraceFlags() {
  return static_cast<std::uint16_t>(g_stream_trace_flags.load(std::memory_order_relaxed));
}
void SetStreamingTraceWord(std::uint32_t word) { g_stream_trace_flags = word; }

void InitDiskList(DiskList* list, const char* sys_block) {
  *list = DiskList{};
  std::error_code ec;
  std::vector<std::string> disks;
  for (const auto& entry : std::filesystem::directory_iterator(sys_block, ec)) {
    const std::string name = entry.path().filename().string();
    // Whole disks only: loop and RAM devices carry no media of their own.
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0) continue;
    disks.push_back(name);
  }
  std::sort(disks.begin(), disks.end());
  for (const auto& name : disks) {
    if (list->count == 16) break;
    std::string model;
    std::ifstream in(std::string(sys_block) + "/" + name + "/device/model");
    if (in) std::getline(in, model);
    while (!model.empty() && std::isspace(static_cast<unsigned char>(model.back()))) model.pop_back();
    CopyCut(list->names[list->count], model.empty() ? name : model);
    CopyCut(list->bsd_names[list->count], name);
    ++list->count;
  }
}

std::uint32_t DiskIndexOfMountSource(const DiskList& list, const char* source) {
  if (!source) return 0;
  for (std::uint32_t i = 0; i < list.count; ++i) {
    if (ContainsNoCase(source, list.bsd_names[i].data())) return i;
  }
  return 0;
}

std::uint32_t DiskIndexOfDescriptor(const DiskList& list, int descriptor) {
  if (descriptor < 1) return 0;
  struct stat st {};
  if (fstat(descriptor, &st) != 0) return 0;
  // The mount that holds the file: its device numbers in mountinfo.
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno;
    fields >> id >> parent >> devno;
    if (devno != dev) continue;
    const auto sep = line.find(" - ");
    if (sep == std::string::npos) continue;
    std::istringstream tail(line.substr(sep + 3));
    std::string fstype, source;
    tail >> fstype >> source;
    return DiskIndexOfMountSource(list, source.c_str());
  }
  return 0;
}

}  // namespace pdx
