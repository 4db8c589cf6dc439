#include "base/gestalt.h"

#include <map>
#include <mutex>

namespace pdx::base {
namespace {

constexpr std::uint32_t Code(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(s[3])};
}

struct Entry {
  std::uint32_t selector;
  std::int32_t value;
};

// What this system answers. Features of the older platform that have no
// counterpart here (classic networking, the transport layer, shared
// library managers) are absent; the ones the view framework consults are
// present and set as a modern system sets them.
constexpr Entry kDefaults[] = {
    {Code("qd  "), 0x01F0},      // colour drawing, version 1.F0
    {Code("sysv"), 0x0A40},      // system version 10.4
    {Code("scri"), 0x0800},      // script manager
    {Code("te  "), 0x0600},      // text editing
    {Code("dplv"), 0x00020000},  // display manager version
    {Code("dply"), 0x0001},      // display manager present
    {Code("drag"), 0x0009},      // drag manager (bit 0) with image support (bit 3)
    {Code("snd "), 0x0080},      // 16-bit sound input and output (bit 7)
    {Code("os  "), 0x0070},      // temporary memory (bits 4, 5, 6)
    {Code("thds"), 0x0001},      // thread manager
    {Code("menu"), 0x0002},      // modern menu layout (bit 1)
    {Code("qdrw"), 0x0008},      // grayish text drawing (bit 3)
    {Code("wind"), 0x0001},      // window manager
    {Code("cfrg"), 0x0001},      // code fragments
    {Code("grfx"), 0x0001},      // graphics extension
    {Code("pmgr"), 0x0001},      // power manager
    {Code("font"), 0x0001},      // font manager
    {Code("appr"), 0x0001},      // appearance
    {Code("apvr"), 0x0110},      // appearance version 1.1
    {Code("icmp"), 0x0001},      // image compression
};

std::mutex g_mutex;
std::map<std::uint32_t, std::int32_t>* g_table = nullptr;

std::map<std::uint32_t, std::int32_t>& Table() {
  if (g_table == nullptr) {
    g_table = new std::map<std::uint32_t, std::int32_t>();
    for (const Entry& e : kDefaults) (*g_table)[e.selector] = e.value;
  }
  return *g_table;
}

}  // namespace

std::optional<std::int32_t> GestaltValue(std::uint32_t selector) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& t = Table();
  auto it = t.find(selector);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

void SetGestaltValue(std::uint32_t selector, std::int32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table()[selector] = value;
}

void RemoveGestaltValue(std::uint32_t selector) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Table().erase(selector);
}

void ResetGestaltTable() {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& t = Table();
  t.clear();
  for (const Entry& e : kDefaults) t[e.selector] = e.value;
}

}  // namespace pdx::base
