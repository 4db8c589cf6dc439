// Paint records: defaults, begin notifications, the "COMP" record and the
// noise tables.
#include "core/paint.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/angles.h"
#include "core/exceptions.h"
#include "core/memory_stream.h"

namespace pdx::guikit {
namespace {

TEST(Paint, ConstructorsAndSharedTables) {
  GPaint a;
  EXPECT_EQ(a.kind, 2u);
  EXPECT_EQ(a.alpha, 255);
  EXPECT_EQ(a.channels, 15);
  EXPECT_EQ(a.noise, 0);
  GPaint b(9, 200);
  EXPECT_EQ(b.kind, 9u);
  EXPECT_EQ(b.alpha, 200);
  EXPECT_EQ(b.channels, 15);
  GPaint c(1, 8, 255);
  EXPECT_EQ(c.channels, 8);
  EXPECT_EQ(NoiseTablesBuildCount(), 1);
  const GNoiseTables& t = GetNoiseTables();
  for (double v : t.a) EXPECT_TRUE(v >= 0.0 && v <= 1023.0 / 1024.0);
  for (auto v : t.index) EXPECT_TRUE(v >= 0 && v < 1024);
}

TEST(Paint, NoiseTablesAreReproducible) {
  // Rebuilding with the fixed seed gives the seed table's first entries again.
  const GNoiseTables& t = GetNoiseTables();
  GRandSeed(kNoiseSeed);
  std::vector<std::uint32_t> raw(4096);
  for (auto& v : raw) v = static_cast<std::uint32_t>(GRandNext());
  for (std::uint32_t i = 0; i < 4096; ++i) {
    const std::uint32_t j = i + static_cast<std::uint32_t>(GRandNext()) % (4096 - i);
    std::swap(raw[i], raw[j]);
  }
  for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(raw[i], t.seed[i]) << i;
}

struct Calls {
  std::vector<CallbackRecord> records;
};
void Record(std::uintptr_t data, CallbackRecord* r) {
  reinterpret_cast<Calls*>(data)->records.push_back(*r);
}

TEST(Paint, BeginPaintByKind) {
  struct Case {
    std::uint32_t kind;
    int answer;
  };
  for (auto c : {Case{0, 1}, Case{2, 1}, Case{18, 0}, Case{19, 0}, Case{24, 0}, Case{31, 1},
                 Case{33, 1}, Case{34, 0}}) {
    Calls calls;
    GPaint p(c.kind, 255);
    p.callback = Record;
    p.callbackData = reinterpret_cast<std::uintptr_t>(&calls);
    EXPECT_EQ(p.BeginPaint(2, 3, 12, 8), c.answer) << c.kind;
    if (c.kind == 31) {
      ASSERT_EQ(calls.records.size(), 1u);
      EXPECT_EQ(calls.records[0].phase, 1);
      EXPECT_EQ(calls.records[0].a, 10);
      EXPECT_EQ(calls.records[0].b, 5);
      p.BeginSpan(7, 4);
      ASSERT_EQ(calls.records.size(), 2u);
      EXPECT_EQ(calls.records[1].phase, 2);
      EXPECT_EQ(calls.records[1].a, 7);
    } else {
      p.BeginSpan(7, 4);
      EXPECT_TRUE(calls.records.empty()) << c.kind;
    }
  }
}

TEST(Paint, DissolveNoiseDependsOnPositionOnly) {
  GPaint p(33, 255);
  auto draws = [&](std::int32_t left, std::int32_t top) {
    p.BeginPaint(left, top, left + 4, top + 4);
    return std::vector<std::int32_t>{GRandNext(), GRandNext()};
  };
  const auto first = draws(5, 7);
  GRandNext();
  EXPECT_EQ(draws(5, 7), first);
  // A negative top takes its row into 0..4095.
  EXPECT_EQ(draws(0, -1), draws(0, 4095));
  EXPECT_NE(draws(0, 1), draws(0, 2));
}

TEST(Paint, RecordRoundTripAndRefusals) {
  GPaint p(32, 7, 200);
  p.noise = 9;
  p.extra = 3;
  std::vector<unsigned char> buf(64);
  GMemoryStream w(buf.data(), 64, 0);
  p.Write(w);
  EXPECT_EQ(w.GetPosition(), 16u);
  GPaint q;
  q.callback = Record;
  q.callbackData = 1;
  GMemoryStream r(buf.data(), 64, 0);
  q.Read(r);
  EXPECT_EQ(q.kind, 32u);
  EXPECT_EQ(q.noise, 9);
  EXPECT_EQ(q.extra, 3);
  EXPECT_EQ(q.alpha, 200);
  EXPECT_EQ(q.channels, 7);
  EXPECT_EQ(q.callback, nullptr);
  EXPECT_EQ(q.callbackData, 0u);

  buf[7] = 1;  // version 1
  GMemoryStream v1(buf.data(), 64, 0);
  EXPECT_THROW(q.Read(v1), GSystemException);
  buf[7] = 2;
  buf[0] = 'X';
  GMemoryStream bad(buf.data(), 64, 0);
  EXPECT_THROW(q.Read(bad), GSystemException);
  buf[0] = 'C';
  GMemoryStream cut(buf.data(), 12, 0);
  EXPECT_THROW(q.Read(cut), GSystemException);
}

}  // namespace
}  // namespace pdx::guikit
