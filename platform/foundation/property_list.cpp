// Telling the property-list forms apart, and whole-file reads and atomic
// writes.
#include "foundation/property_list.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/property_list_internal.h"

namespace pdx::foundation {
namespace {

bool StartsWith(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

// XML starts with a declaration, a DOCTYPE or comment, or the plist
// element; text that starts with '<' otherwise is hexadecimal data.
bool LooksLikeXml(std::string_view s) {
  return s.starts_with("<?") || s.starts_with("<!") || s.starts_with("<plist");
}

std::string ErrnoText(int err) {
  return std::error_code(err, std::system_category()).message();
}

}  // namespace

const char* PropertyListFormatName(PropertyListFormat format) {
  switch (format) {
    case PropertyListFormat::kXml:
      return "XML";
    case PropertyListFormat::kBinary:
      return "binary";
    case PropertyListFormat::kOpenStep:
      return "text";
  }
  return "unknown";
}

PropertyListResult<Value> ReadPropertyList(std::span<const std::uint8_t> bytes,
                                           PropertyListFormat* detected_format) {
  auto detected = [&](PropertyListFormat f) {
    if (detected_format != nullptr) *detected_format = f;
  };
  if (bytes.empty()) return PropertyListResult<Value>::Error("empty property list");
  if (StartsWith(bytes, "bplist")) {
    if (!StartsWith(bytes, "bplist00")) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), 8);
      std::string version;
      for (std::size_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(bytes[i]);
        version.push_back(c >= 0x20 && c < 0x7F ? c : '?');
      }
      return PropertyListResult<Value>::Error(
          fmt::format("unsupported binary property list version \"{}\"", version));
    }
    detected(PropertyListFormat::kBinary);
    return ReadBinaryPropertyList(bytes);
  }
  // UTF-16 with a byte-order mark: XML goes to the XML parser whole, which
  // reads the mark itself.
  if (bool big = false; plist_internal::HasUtf16ByteOrderMark(bytes, &big)) {
    std::string head;
    for (std::size_t i = 2; i + 1 < bytes.size() && head.size() < 8; i += 2) {
      const char16_t u = plist_internal::Utf16UnitAt(bytes, i, big);
      if (head.empty() && (u == ' ' || u == '\t' || u == '\n' || u == '\r')) continue;
      head.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    }
    if (LooksLikeXml(head)) {
      detected(PropertyListFormat::kXml);
      return ReadXmlPropertyList(bytes);
    }
    detected(PropertyListFormat::kOpenStep);
    return ReadOpenStepPropertyList(bytes);
  }
  std::span<const std::uint8_t> rest = bytes;
  if (StartsWith(rest, "\xEF\xBB\xBF")) rest = rest.subspan(3);
  while (!rest.empty() && plist_internal::IsBlank(static_cast<char>(rest[0]))) {
    rest = rest.subspan(1);
  }
  const std::string_view head(reinterpret_cast<const char*>(rest.data()),
                              std::min<std::size_t>(rest.size(), 8));
  if (LooksLikeXml(head)) {
    detected(PropertyListFormat::kXml);
    return ReadXmlPropertyList(rest);  // a declaration must come first
  }
  detected(PropertyListFormat::kOpenStep);
  return ReadOpenStepPropertyList(bytes);
}

PropertyListResult<Value> ReadPropertyList(std::string_view text,
                                           PropertyListFormat* detected_format) {
  return ReadPropertyList(std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          detected_format);
}

PropertyListResult<Value> ReadPropertyListFile(const std::filesystem::path& path,
                                               PropertyListFormat* detected_format,
                                               std::uintmax_t max_size) {
  using Result = PropertyListResult<Value>;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Result::Error(fmt::format("cannot read {}: {}", path.string(), ec.message()));
  if (size > max_size) {
    return Result::Error(fmt::format("cannot read {}: {} bytes is more than the limit of {}",
                                     path.string(), size, max_size));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result::Error(fmt::format("cannot open {}", path.string()));
  Data bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    return Result::Error(
        fmt::format("cannot read {}: the file changed while reading", path.string()));
  }
  auto result = ReadPropertyList(bytes, detected_format);
  if (!result) return Result::Error(fmt::format("{}: {}", path.string(), result.error()));
  return result;
}

PropertyListResult<void> WriteFileAtomically(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
  using Result = PropertyListResult<void>;
  static std::atomic<std::uint64_t> counter{0};
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (!path.has_filename())
    return Result::Error(fmt::format("cannot write {}: no file name", path.string()));
  // A hidden name beside the target, so the rename stays on one file system.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const auto stamp =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    temp = folder / fmt::format(".{}.{}-{}-{:x}.tmp", path.filename().string(), ::getpid(),
                                counter.fetch_add(1), stamp & 0xFFFFFF);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return Result::Error(fmt::format("cannot write {}: {}", path.string(), ErrnoText(errno)));
  }
  // Drops the temporary file (closing it while still open) and reports `err`.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Result::Error(fmt::format("cannot write {}: {}", path.string(), ErrnoText(err)));
  };
  // Keep the permissions a user gave the file.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Result();
}

PropertyListResult<void> WritePropertyListFile(const std::filesystem::path& path,
                                               const Value& value, PropertyListFormat format) {
  using Result = PropertyListResult<void>;
  switch (format) {
    case PropertyListFormat::kXml: {
      auto xml = WritePropertyListXml(value);
      if (!xml) return Result::Error(fmt::format("{}: {}", path.string(), xml.error()));
      return WriteFileAtomically(
          path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml->data()),
                                              xml->size()));
    }
    case PropertyListFormat::kBinary: {
      auto bin = WritePropertyListBinary(value);
      if (!bin) return Result::Error(fmt::format("{}: {}", path.string(), bin.error()));
      return WriteFileAtomically(path, *bin);
    }
    case PropertyListFormat::kOpenStep:
      break;
  }
  return Result::Error(fmt::format("cannot write {}: the text form is read only", path.string()));
}

}  // namespace pdx::foundation
