#include "base/error_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"

namespace pdx {
namespace {

// The codes the table holds before its end entry, as ranges.
const std::vector<std::pair<int, int>> kCodeRanges = {
    {-32768, -32766}, {-32640, -32640}, {-32615, -32615}, {-32100, -32100}, {-32086, -32085},
    {-32041, -32041}, {-32030, -32001}, {-31009, -31001}, {-20002, -20000}, {-13005, -13000},
    {-11005, -11000}, {-10016, -9994},  {-9408, -9400},   {-8976, -8960},   {-8159, -8159},
    {-8151, -8150},   {-8133, -8133},   {-6230, -6220},   {-5553, -5550},   {-5502, -5500},
    {-5044, -5000},   {-4101, -4096},   {-3109, -3101},   {-3032, -3030},   {-3026, -3025},
    {-3003, -3000},   {-2824, -2809},   {-2807, -2800},   {-2780, -2780},   {-2763, -2760},
    {-2721, -2720},   {-2526, -2526},   {-2519, -2500},   {-2062, -2062},   {-2059, -2057},
    {-2053, -2000},   {-1857, -1850},   {-1813, -1810},   {-1801, -1800},   {-1730, -1725},
    {-1723, -1723},   {-1721, -1700},   {-1308, -1300},   {-1280, -1273},   {-1105, -1096},
    {-1075, -1066},   {-1029, -1024},   {-1011, -1010},   {-1000, -1000},   {-932, -930},
    {-928, -922},     {-919, -919},     {-917, -902},     {-900, -900},     {-863, -850},
    {-813, -800},     {-625, -617},     {-610, -600},     {-502, -500},     {-492, -489},
    {-479, -470},     {-463, -460},     {-454, -450},     {-417, -413},     {-410, -410},
    {-400, -400},     {-360, -360},     {-351, -330},     {-320, -299},     {-293, -290},
    {-261, -250},     {-247, -240},     {-232, -220},     {-213, -203},     {-201, -192},
    {-190, -188},     {-186, -185},     {-158, -147},     {-145, -145},     {-132, -130},
    {-128, -120},     {-117, -108},     {-102, -102},     {-100, -97},      {-95, -64},
    {-61, -33},       {-30, -17},       {-13, -8},        {-5, 38},         {40, 43},
    {48, 54},         {64, 64},         {81, 81},         {83, 90},         {98, 99},
    {101, 106},       {128, 128},       {255, 255},       {20000, 20002},
};

TEST(ErrorCodeTable, HoldsTheCodesInAscendingOrderWithAnEndEntry) {
  std::vector<int> expected;
  for (const auto& [from, to] : kCodeRanges) {
    for (int code = from; code <= to; ++code) expected.push_back(code);
  }
  expected.push_back(32767);
  ASSERT_EQ(expected.size(), 819u);

  const auto table = ErrorCodeTable();
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].code, expected[i]) << "entry " << i;
    const std::string text = table[i].description;
    EXPECT_FALSE(text.empty()) << table[i].code;
    EXPECT_EQ(text.find_first_of("\n\r\t"), std::string::npos) << table[i].code;
  }
}

TEST(ErrorCodeText, TellingRows) {
  ResetEngineState();
  const struct {
    std::int32_t code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {-128, "User canceled the query"},
      {-108, "Not enough room in heap zone"},
      {-50,
       "Error in parameter list / Not an existing volume, and no default volume / Bad "
       "positioning information / Bad drive number"},
      {-43, "File not found"},
      {-36, "I/O error"},
      {5, "I/O error"},
      {-34, "All allocation blocks on the volume are full"},
      {-258, "MIDIWritePacket couldn't write to all connected ports"},
      {32767, "General system error (catch-all used in DSAT)"},
      // Codes the table does not hold.
      {70000, "Unknown system error."},
      {-7, "Unknown system error."},
      {39, "Unknown system error."},
      {32766, "Unknown system error."},
      // Outside the 16-bit range nothing matches, even where the low half would.
      {65536 - 43, "Unknown system error."},
      {-65536 - 43, "Unknown system error."},
      {-32769, "Unknown system error."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorCodeText(c.code), c.text) << c.code;
  for (int code = -32024; code <= -32017; ++code) {
    EXPECT_EQ(ErrorCodeText(code), "Can't load package") << code;
  }
  // Its neighbours say something else.
  EXPECT_NE(ErrorCodeText(-32025), "Can't load package");
  EXPECT_NE(ErrorCodeText(-32016), "Can't load package");
}

TEST(ErrorCodeText, TranslatesThroughTheStringsTable) {
  ResetEngineState();
  Engine().AlertStringsTable["File not found"] = "Datei nicht gefunden";
  Engine().AlertStringsTable["Unknown system error."] = "Unbekannter Systemfehler.";
  EXPECT_EQ(ErrorCodeText(-43), "Datei nicht gefunden");
  EXPECT_EQ(ErrorCodeText(1234), "Unbekannter Systemfehler.");
  EXPECT_EQ(ErrorCodeText(-36), "I/O error");
  ResetEngineState();
}

}  // namespace
}  // namespace pdx
