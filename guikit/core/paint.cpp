#include "core/paint.h"

#include <memory>
#include <utility>

#include "core/angles.h"
#include "core/exceptions.h"
#include "core/stream.h"

namespace pdx::guikit {
namespace {

std::unique_ptr<GNoiseTables> g_tables;
int g_build_count = 0;

void BuildTables() {
  auto t = std::make_unique<GNoiseTables>();
  GRandSeed(kNoiseSeed);
  for (auto& v : t->seed) v = static_cast<std::uint32_t>(GRandNext());
  for (std::uint32_t i = 0; i < 4096; ++i) {
    const std::uint32_t j = i + static_cast<std::uint32_t>(GRandNext()) % (4096 - i);
    std::swap(t->seed[i], t->seed[j]);
  }
  for (auto& v : t->a) v = (GRandNext() & 1023) / 1024.0;
  for (auto& v : t->b) v = (GRandNext() & 1023) / 1024.0;
  for (auto& v : t->index) v = GRandNext() & 1023;
  g_tables = std::move(t);  // the flag: set once all four are complete
  ++g_build_count;
}

}  // namespace

const GNoiseTables& GetNoiseTables() {
  if (!g_tables) BuildTables();
  return *g_tables;
}

int NoiseTablesBuildCount() {
  return g_build_count;
}

GPaint::GPaint() {
  GetNoiseTables();
}

GPaint::GPaint(std::uint32_t k, std::uint8_t a) : kind(k), alpha(a) {
  GetNoiseTables();
}

GPaint::GPaint(std::uint32_t k, std::uint8_t ch, std::uint8_t a) : kind(k), alpha(a), channels(ch) {
  GetNoiseTables();
}

int GPaint::BeginPaint(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  if (kind > kMaxKind) return 0;
  if (kind == kCustomKind && callback) {
    CallbackRecord r{this, 1, nullptr, nullptr, nullptr, right - left, bottom - top};
    callback(callbackData, &r);
  }
  if (kind == kDissolveKind) {
    std::int32_t row = top % 4096;
    if (row < 0) row += 4096;
    GRandSeed(static_cast<std::int32_t>(GetNoiseTables().seed[static_cast<std::size_t>(row)]));
    for (std::int32_t i = 0; i < left; ++i) GRandNext();
  }
  return (kind == 18 || kind == 19 || kind == 24) ? 0 : 1;
}

void GPaint::BeginSpan(std::int32_t count, std::int32_t value) {
  if (kind == kCustomKind && callback) {
    CallbackRecord r{this, 2, nullptr, nullptr, nullptr, count, value};
    callback(callbackData, &r);
  }
}

void GPaint::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, kVersion);
  WriteUInt32(s, kind);
  WriteInt8(s, static_cast<std::int8_t>(noise));
  WriteInt8(s, static_cast<std::int8_t>(extra));
  WriteInt8(s, static_cast<std::int8_t>(alpha));
  WriteInt8(s, static_cast<std::int8_t>(channels));
}

void GPaint::Read(GStream& s) {
  callback = nullptr;
  callbackData = 0;
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  kind = ReadUInt32(s);
  noise = static_cast<std::uint8_t>(ReadInt8(s));
  extra = static_cast<std::uint8_t>(ReadInt8(s));
  alpha = static_cast<std::uint8_t>(ReadInt8(s));
  channels = static_cast<std::uint8_t>(ReadInt8(s));
  GThrowIfStreamFailed(s);
}

}  // namespace pdx::guikit
