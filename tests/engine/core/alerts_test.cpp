#include "base/alerts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/host_application.h"
#include "base/system_log.h"

namespace pdx {
namespace {

using Answer = ScriptedAlertResponder::Answer;
using Strings = std::vector<std::string>;

constexpr const char* kApostrophe = "\xE2\x80\x99";  // U+2019

// Every test starts from a fresh engine with a host that translates (the
// application's own handler) and a scripted responder.
class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    SetAlertResponder(&responder_);
  }
  void TearDown() override { ResetEngineState(); }

  const AlertPanel& LastPanel() const { return responder_.panels().back(); }

  ScriptedAlertResponder responder_;
};

// --- parsing ---

struct ParseCase {
  const char* name;
  std::string text;
  AlertStyle style;
  bool has_message;
  std::string message;
  std::string informative;
  Strings buttons;
  std::optional<std::string> check_box;
};

TEST(AlertSpecificationParse, GroupsGiveStyleLinesAndButtons) {
  const std::string check = "\xE2\x88\x9A";
  const std::vector<ParseCase> cases = {
      {"error report",
       "[1][An error occurred.||Result code = -43][OK]",
       AlertStyle::kWarning,
       true,
       "An error occurred.",
       "Result code = -43",
       {"OK"},
       {}},
      {"three titles",
       "[2][Close?][Don't Close|Cancel|Close]",
       AlertStyle::kInformational,
       true,
       "Close?",
       "",
       {"Don't Close", "Cancel", "Close"},
       {}},
      {"one title per group",
       "[1][You are about to delete objects.|Should Pendralux deselect?][Cancel][Delete "
       "anyway][Deselect Used and Continue]",
       AlertStyle::kWarning,
       true,
       "You are about to delete objects.",
       "Should Pendralux deselect?",
       {"Cancel", "Delete anyway", "Deselect Used and Continue"},
       {}},
      {"check box title",
       "[2][Create Undo file?][Don't Create|Create|" + check + "Show again]",
       AlertStyle::kInformational,
       true,
       "Create Undo file?",
       "",
       {"Don't Create", "Create"},
       "Show again"},
      {"later lines joined by line feeds",
       "[3][a|b|c|d][OK]",
       AlertStyle::kCritical,
       true,
       "a",
       "b\nc\nd",
       {"OK"},
       {}},
      {"other style digit", "[9][x][OK]", AlertStyle::kNone, true, "x", "", {"OK"}, {}},
      {"line feed after the digit opens the message",
       "[2\nmsg][OK]",
       AlertStyle::kInformational,
       true,
       "msg",
       "",
       {"OK"},
       {}},
      {"text between digit and bracket ignored",
       "[1 junk ][msg][OK]",
       AlertStyle::kWarning,
       true,
       "msg",
       "",
       {"OK"},
       {}},
      {"leading blanks dropped, trailing kept",
       "[1][ \t\nfirst|\n  second ][  OK ]",
       AlertStyle::kWarning,
       true,
       "first",
       "second ",
       {"OK "},
       {}},
      {"separator runs collapse",
       "[1][a||b][A||B]",
       AlertStyle::kWarning,
       true,
       "a",
       "b",
       {"A", "B"},
       {}},
      {"empty message group", "[1][][OK]", AlertStyle::kWarning, false, "", "", {"OK"}, {}},
      {"blank message group", "[1][  ][OK]", AlertStyle::kWarning, false, "", "", {"OK"}, {}},
      {"empty button group ends parsing",
       "[1][msg][][OK]",
       AlertStyle::kWarning,
       true,
       "msg",
       "",
       {},
       {}},
      {"no button group", "[1][msg]", AlertStyle::kWarning, true, "msg", "", {}, {}},
      {"message group never closed",
       "[1][msg|more",
       AlertStyle::kWarning,
       true,
       "msg",
       "more",
       {},
       {}},
      {"button group never closed",
       "[1][msg][Yes|No",
       AlertStyle::kWarning,
       true,
       "msg",
       "",
       {"Yes", "No"},
       {}},
      {"no opening bracket for the message", "[1]", AlertStyle::kWarning, false, "", "", {}, {}},
      {"a later check box title wins",
       "[1][m][" + check + "one|OK|" + check + "two]",
       AlertStyle::kWarning,
       true,
       "m",
       "",
       {"OK"},
       "two"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AlertSpecification> spec = ParseAlertSpecification(c.text);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->style, c.style);
    EXPECT_EQ(spec->has_message, c.has_message);
    EXPECT_EQ(spec->message, c.message);
    EXPECT_EQ(spec->informative, c.informative);
    EXPECT_EQ(spec->buttons, c.buttons);
    EXPECT_EQ(spec->check_box_label, c.check_box);
    EXPECT_EQ(spec->dropped_buttons, 0);
  }
}

TEST(AlertSpecificationParse, TooShortAndTooManyButtons) {
  for (const char* text : {"", "[", "[1"}) {
    EXPECT_FALSE(ParseAlertSpecification(text).has_value()) << text;
  }
  const auto spec = ParseAlertSpecification("[1][m][1|2|3|4|5|6][7|8|9|10|11|12]");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->buttons, (Strings{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(spec->dropped_buttons, 2);
}

TEST(AlertProgramName, OnlyTheLastCaretOfARunIsConsumed) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Please restart ^P", "Please restart Pendralux"},
      {"^p and ^P", "Pendralux and Pendralux"},
      {"^^P", "^Pendralux"},
      {"^^^p!", "^^Pendralux!"},
      {"^x ^ P ^", "^x ^ P ^"},
      {"^", "^"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceProgramName(c.text, "Pendralux"), c.expected);
  // The inserted name is not scanned again, even when it holds a mark.
  EXPECT_EQ(ReplaceProgramName("^P ^P", "a^P"), "a^P a^P");
}

// --- formatting ---

TEST(AlertFormat, PlaceholdersTakeTypedArguments) {
  const std::string owned = "owned";
  const struct {
    const char* format;
    std::vector<AlertArg> args;
    const char* expected;
  } cases[] = {
      {"Result code = %ld", {-43L}, "Result code = -43"},
      {"%d/%i", {7, -7}, "7/-7"},
      {"[%5d][%-5d][%05d]", {42, 42, 42}, "[   42][42   ][00042]"},
      {"%+d % d", {5, 5}, "+5  5"},
      {"%x %X %#o", {255, 255, 8}, "ff FF 010"},
      {"%x %lx %llx", {-1, -1, -1}, "ffffffff ffffffff ffffffffffffffff"},
      {"%u", {-1}, "4294967295"},
      {"%hd %hhd %hu", {70000, 300, -1}, "4464 44 65535"},
      {"%d", {std::uint32_t{4000000000u}}, "4000000000"},
      {"%.2f %e %g", {3.14159, 1500.0, 0.5}, "3.14 1.500000e+03 0.5"},
      {"%c%C%c",
       {'O', 0x221A, 0x141},
       "O\xE2\x88\x9A"
       "A"},
      {"%s, %s, %s", {"literal", owned, std::string_view("view")}, "literal, owned, view"},
      {"[%6s][%-6s][%.3s]", {"ab", "ab", "abcdef"}, "[    ab][ab    ][abc]"},
      {"%@ %@ %@", {"text", 42, 2.5}, "text 42 2.5"},
      {"100%%", {}, "100%"},
      {"%2$s %1$s", {"world", "hello"}, "hello world"},
      {"%*d|%-*d|%.*s", {4, 7, 3, 7, 2, "xyz"}, "   7|7  |xy"},
      // Arguments are taken as they are: separators and escapes pass through.
      {"File = %s", {"My|Song]\\U2019"}, "File = My|Song]\\U2019"},
      // Extra arguments are ignored.
      {"%d", {1, 2, 3}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const AlertFormatted out = FormatAlertText(c.format, c.args);
    EXPECT_TRUE(out.ok) << out.fault;
    EXPECT_EQ(out.text, c.expected);
  }
}

TEST(AlertFormat, FaultsLeaveThePlaceholderAndNeverReadPastTheArguments) {
  const struct {
    const char* format;
    std::vector<AlertArg> args;
    const char* expected;
    const char* fault_mentions;
  } cases[] = {
      {"File = %s", {}, "File = %s", "missing"},
      {"%ld and %ld", {1}, "1 and %ld", "argument 2 is missing"},
      {"%s", {12}, "%s", "not a text"},
      {"%d", {"twelve"}, "%d", "not an integer"},
      {"%f", {12}, "%f", "floating-point"},
      {"%c", {"x"}, "%c", "character"},
      {"%n%p", {1, 2}, "%n%p", "unknown conversion"},
      {"%3$s", {"a", "b"}, "%3$s", "argument 3 is missing"},
      {"%*d", {"wide", 3}, "%*d", "integer"},
      {"50% sure", {}, "50% sure", "missing"},
      {"trailing %", {}, "trailing %", "incomplete"},
      {"%l", {1}, "%l", "incomplete"},
      {"%99999d", {1}, "%99999d", "width too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const AlertFormatted out = FormatAlertText(c.format, c.args);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, c.expected);
    EXPECT_NE(out.fault.find(c.fault_mentions), std::string::npos) << out.fault;
  }
}

TEST(AlertFormat, UnicodeEscapesBecomeCharacters) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Don\\U2019t", "Don\xE2\x80\x99t"},
      {"\\U221AShow", "\xE2\x88\x9AShow"},
      {"\\U00e9\\U00E9", "\xC3\xA9\xC3\xA9"},
      {"\\UD83C\\UDFB9", "\xF0\x9F\x8E\xB9"},  // a surrogate pair
      {"\\UD800x", "\xEF\xBF\xBDx"},           // a lone surrogate
      {"\\U0041", "A"},
      {"\\U12", "\\U12"},
      {"\\U12G4", "\\U12G4"},
      {"\\u2019", "\\u2019"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveUnicodeEscapes(c.text), c.expected) << c.text;
}

// --- showing ---

TEST_F(AlertTest, ErrorTextShowsMessageAndInformativeLinesAndOkAnswersOne) {
  EXPECT_EQ(DoAlert(1, "[1][An error occurred.||Result code = %ld][OK]", -43L), 1);
  ASSERT_EQ(responder_.panels().size(), 1u);
  const AlertPanel& panel = LastPanel();
  EXPECT_EQ(panel.style, AlertStyle::kWarning);
  EXPECT_EQ(panel.message_text, "An error occurred.");
  EXPECT_EQ(panel.informative_text, "Result code = -43");
  EXPECT_EQ(panel.ScreenOrder(), Strings{"OK"});
  EXPECT_FALSE(panel.has_check_box);
}

TEST_F(AlertTest, BareTextIsAWarningWithOk) {
  EXPECT_EQ(DoAlert(0, "Disk is full"), 1);
  EXPECT_EQ(LastPanel().style, AlertStyle::kWarning);
  EXPECT_EQ(LastPanel().message_text, "Disk is full");
  EXPECT_EQ(LastPanel().ScreenOrder(), Strings{"OK"});
  // A bare text with separators is split like any other.
  DoAlertWithString(0, "Name: %s", "a|b");
  EXPECT_EQ(LastPanel().message_text, "Name: a");
  EXPECT_EQ(LastPanel().informative_text, "b");
}

TEST_F(AlertTest, DefaultButtonMovesToTheRightEdgeAndAnswersMapBack) {
  const char* spec =
      "[2][Close current projects before opening new project?][Don\\U2019t "
      "Close|Cancel|Close]";
  const std::string dont_close = std::string("Don") + kApostrophe + "t Close";
  const struct {
    int word;
    Answer answer;
    Strings screen;
    int result;
  } cases[] = {
      {3, Answer::Press("Cancel"), {dont_close, "Cancel", "Close"}, 2},
      {3, Answer::Default(), {dont_close, "Cancel", "Close"}, 3},
      {1, Answer::Press("Close"), {"Close", "Cancel", dont_close}, 3},
      {1, Answer::Press(dont_close), {"Close", "Cancel", dont_close}, 1},
      {1, Answer::Press("Cancel"), {"Close", "Cancel", dont_close}, 2},
      {2, Answer::Press("Close"), {dont_close, "Close", "Cancel"}, 3},
      {2, Answer::Default(), {dont_close, "Close", "Cancel"}, 2},
      {5, Answer::Press("Cancel"), {dont_close, "Cancel", "Close"}, 2},  // lowered to 3
      {5, Answer::Default(), {dont_close, "Cancel", "Close"}, 3},
      {0, Answer::PressAt(1), {dont_close, "Cancel", "Close"}, 1},
      {0, Answer::Default(), {dont_close, "Cancel", "Close"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "default " << c.word);
    responder_.Queue(c.answer);
    EXPECT_EQ(DoAlert(static_cast<std::int16_t>(c.word), spec), c.result);
    EXPECT_EQ(LastPanel().style, AlertStyle::kInformational);
    EXPECT_EQ(LastPanel().ScreenOrder(), c.screen);
  }
}

TEST_F(AlertTest, KeyEquivalents) {
  DoAlert(3, "[2][Close?][Don\\U2019t Close|Cancel|Close]");
  const auto& buttons = LastPanel().buttons;  // in order of adding
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].title, "Close");
  EXPECT_EQ(buttons[0].key_equivalent, "\r");
  EXPECT_EQ(buttons[1].key_equivalent, "\x1b");
  EXPECT_EQ(buttons[2].key_equivalent, "d");
  DoAlert(1, "[1][m][OK|Zap|\\U00C9tat]");
  EXPECT_EQ(LastPanel().buttons[1].key_equivalent, "z");
  EXPECT_EQ(LastPanel().buttons[2].key_equivalent, "\xC3\x89");
}

TEST_F(AlertTest, ThreeButtonGroupsShowInListOrder) {
  responder_.Queue(Answer::Press("Delete anyway"));
  EXPECT_EQ(DoAlert(0,
                    "[1][You are about to delete objects that are assigned to tracks in the "
                    "Arrange window.|Should ^P deselect all used objects and "
                    "continue?][Cancel][Delete anyway][Deselect Used and Continue]"),
            2);
  EXPECT_EQ(LastPanel().ScreenOrder(),
            (Strings{"Cancel", "Delete anyway", "Deselect Used and Continue"}));
  EXPECT_EQ(LastPanel().informative_text,
            "Should Pendralux deselect all used objects and continue?");
}

TEST_F(AlertTest, CheckBoxStateTravelsInBitEight) {
  const char* spec =
      "[2][Create Undo file before normalizing selection?][Don\\U2019t "
      "Create|Create|\\U221AShow this message again]";
  const struct {
    int word;
    Answer answer;
    int result;
  } cases[] = {
      {0x101, Answer::Press("Create", false), 2},    {0x101, Answer::Press("Create"), 0x102},
      {0x001, Answer::Press("Create", true), 0x102}, {0x102, Answer::Default(), 0x102},
      {0x100, Answer::PressAt(1, false), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word);
    responder_.Queue(c.answer);
    EXPECT_EQ(DoAlert(static_cast<std::int16_t>(c.word), spec), c.result);
    const AlertPanel& panel = LastPanel();
    EXPECT_EQ(panel.buttons.size(), 2u);
    ASSERT_TRUE(panel.has_check_box);
    EXPECT_EQ(panel.check_box_label, "Show this message again");
    EXPECT_EQ(panel.informative_text, "\n\n");
    EXPECT_EQ(panel.check_box_frame.x, 90);
    EXPECT_EQ(panel.check_box_frame.y, 50);
    EXPECT_EQ(panel.check_box_frame.width, 300);
    EXPECT_EQ(panel.check_box_frame.height, 18);
  }
  // Shown checked as the word asked (recorded before the answer changed it).
  responder_.Queue(Answer::Default());
  responder_.OnShow(
      [](void* self) {
        auto* r = static_cast<ScriptedAlertResponder*>(self);
        EXPECT_TRUE(r->panels().back().check_box_checked);
      },
      &responder_);
  DoAlert(0x101, spec);
}

TEST_F(AlertTest, WordBitsWithoutCheckBox) {
  // Bit 8 comes back unchanged, bits 9-15 are dropped.
  EXPECT_EQ(DoAlert(0x101, "[1][x][OK]"), 0x101);
  EXPECT_EQ(DoAlert(0x100, "[1][x][OK]"), 0x101);
  EXPECT_EQ(DoAlert(static_cast<std::int16_t>(0x7E01), "[1][x][OK]"), 1);
  EXPECT_EQ(DoAlert(static_cast<std::int16_t>(0xFE01), "[1][x][OK]"), 1);
}

TEST_F(AlertTest, ArgumentsFillInBeforeParsingAndMayAddLinesOrGroups) {
  DoAlert(1, "[1][An error occurred.||Result code = %ld||File = %s][OK]", -43L, "My|Song");
  EXPECT_EQ(LastPanel().informative_text, "Result code = -43\nFile = My\nSong");
  // An argument holding "^P" is given the program name too.
  DoAlert(1, "[1][%s][OK]", "About ^P");
  EXPECT_EQ(LastPanel().message_text, "About Pendralux");
  // A "]" in an argument ends the group early.
  DoAlert(0, "[1][Name %s][OK]", "a][Extra");
  EXPECT_EQ(LastPanel().message_text, "Name a");
  EXPECT_EQ(LastPanel().ScreenOrder(), (Strings{"Extra", "OK"}));
}

TEST_F(AlertTest, MismatchedArgumentsStillShowTheAlertAndLogTheFault) {
  base::SystemLogCapture log;
  EXPECT_EQ(DoAlert(1, "[1][Cannot read %s (%ld)][OK]", 17), 1);
  EXPECT_EQ(LastPanel().message_text, "Cannot read %s (%ld)");
  EXPECT_TRUE(log.Contains("Alert text not filled in"));
}

TEST_F(AlertTest, ProgramNameMarks) {
  DoAlert(1, "[1][Internal Job-Conflict|Please restart ^P][OK]");
  EXPECT_EQ(LastPanel().informative_text, "Please restart Pendralux");
  DoAlert(1, "[1][^Q ^p ^^P][OK]");
  EXPECT_EQ(LastPanel().message_text, "^Q Pendralux ^Pendralux");
  Engine().ProgramName = "Other";
  DoAlert(1, "[1][^P][OK]");
  EXPECT_EQ(LastPanel().message_text, "Other");
}

TEST_F(AlertTest, EmptyMessageShowsEmptyStringText) {
  DoAlert(1, "[1][][OK]");
  EXPECT_EQ(LastPanel().message_text, "<Empty string>");
  Engine().AlertStringsTable["<Empty string>"] = "<leer>";
  DoAlert(1, "[1][ | ][OK]");
  EXPECT_EQ(LastPanel().message_text, "<leer>");
}

TEST_F(AlertTest, NoTitlesGivesThePanelsOwnOkAndResultZero) {
  EXPECT_EQ(DoAlert(2, "[1][msg]"), 0);
  EXPECT_EQ(LastPanel().ScreenOrder(), Strings{"OK"});
}

TEST_F(AlertTest, MoreThanTenTitlesKeepsTenAndLogs) {
  base::SystemLogCapture log;
  responder_.Queue(Answer::PressAt(10));
  EXPECT_EQ(DoAlert(0, "[1][m][a|b|c|d|e|f|g|h|i|j|k|l]"), 10);
  EXPECT_EQ(LastPanel().buttons.size(), 10u);
  EXPECT_EQ(LastPanel().ScreenOrder().back(), "j");
  EXPECT_TRUE(log.Contains("more than 10 buttons"));
}

TEST_F(AlertTest, UnknownPanelAnswerGivesTheDefault) {
  base::SystemLogCapture log;
  responder_.Queue(Answer::PressAt(0));  // right of the right edge
  EXPECT_EQ(DoAlert(2, "[1][m][A|B|C]"), 2);
  responder_.Queue(Answer::PressAt(9));
  EXPECT_EQ(DoAlert(0x101, "[1][m][A|B|C]"), 0x101);
  EXPECT_EQ(log.Count("unknown button"), 2);
}

TEST_F(AlertTest, ModalHoldCountAndShowingFlagCoverTheAlert) {
  struct Seen {
    std::int16_t hold = -1;
    int showing = -1;
    bool reserve_held = true;
  } seen;
  responder_.OnShow(
      [](void* context) {
        auto* s = static_cast<Seen*>(context);
        s->hold = Engine().ModalHoldCount;
        s->showing = Engine().AlertShowing;
        s->reserve_held = static_cast<bool>(Engine().AlertMemoryReserve);
      },
      &seen);
  Engine().ModalHoldCount = 2;  // another modal section is already open
  DoAlert(1, "[1][m][OK]");
  EXPECT_EQ(seen.hold, 3);
  EXPECT_EQ(seen.showing, 1);
  EXPECT_FALSE(seen.reserve_held);
  EXPECT_EQ(Engine().ModalHoldCount, 2);
  EXPECT_EQ(Engine().AlertShowing, 0);
  EXPECT_TRUE(Engine().AlertMemoryReserve);
}

TEST_F(AlertTest, AlertRequestedWhileOneIsOpenIsNotShown) {
  struct Inner {
    std::int16_t alert = 0;
    int error = -1;
  } inner;
  responder_.OnShow(
      [](void* context) {
        auto* in = static_cast<Inner*>(context);
        in->alert = DoAlert(static_cast<std::int16_t>(0x7E05), "[1][second][A|B]");
        in->error = ErrorAlert(-43, "x");
        EXPECT_EQ(ErrorAlert(0, "x"), 1);
        EXPECT_EQ(ErrorAlertCode(-128), 1);
      },
      &inner);
  EXPECT_EQ(DoAlert(1, "[1][first][OK]"), 1);
  EXPECT_EQ(inner.alert, static_cast<std::int16_t>(0x7E05));  // unchanged
  EXPECT_EQ(inner.error, 0);
  EXPECT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(responder_.beeps(), std::vector<int>{20});
}

TEST_F(AlertTest, PanelThatCannotBeMadeBeepsAndGivesTheDefault) {
  responder_.FailPanelCreation(true);
  EXPECT_EQ(DoAlert(0x105, "[1][m][A|B|C]"), 0x105);  // not lowered: nothing was parsed
  EXPECT_TRUE(responder_.panels().empty());
  EXPECT_EQ(responder_.beeps(), std::vector<int>{10});
  EXPECT_EQ(Engine().AlertShowing, 0);
  EXPECT_EQ(Engine().ModalHoldCount, 0);
}

TEST_F(AlertTest, DamagedShortSpecificationIsReportedAndCleanedUp) {
  for (const char* spec : {"[", "[1"}) {
    SCOPED_TRACE(spec);
    EXPECT_EQ(DoAlertWithString(0x103, spec), 0x103);
    EXPECT_EQ(Engine().AlertShowing, 0);
    EXPECT_EQ(Engine().ModalHoldCount, 0);
  }
  EXPECT_TRUE(responder_.panels().empty());
  ASSERT_EQ(responder_.exceptions().size(), 2u);
  EXPECT_NE(responder_.exceptions()[0].find("too short"), std::string::npos);
  // The next alert works again.
  EXPECT_EQ(DoAlert(1, "[1][m][OK]"), 1);
}

// --- the host's text ---

TEST_F(AlertTest, WithoutHostTextNothingIsShownAndTheWordComesBack) {
  SetAlertTextCallback(nullptr, nullptr, nullptr);
  EXPECT_FALSE(CallAlertTextCallback("[1][m][OK]").has_value());
  EXPECT_EQ(DoAlert(static_cast<std::int16_t>(0x7F07), "[1][m][OK]"),
            static_cast<std::int16_t>(0x7F07));
  SetAlertTextCallback(
      nullptr, "none:", [](void*, const char*, std::string_view) -> std::optional<std::string> {
        return std::nullopt;
      });
  EXPECT_EQ(DoAlert(5, "[1][m][OK]"), 5);
  EXPECT_TRUE(responder_.panels().empty());
  EXPECT_EQ(Engine().AlertShowing, 0);
  EXPECT_EQ(Engine().ModalHoldCount, 0);
}

TEST_F(AlertTest, HostReceivesTheUnformattedSpecificationAsItsKey) {
  struct Host {
    std::vector<std::string> keys;
    void* target_seen = nullptr;
    std::string selector_seen;
  } host;
  SetAlertTextCallback(
      &host, "corloAlert:",
      [](void* target, const char* selector, std::string_view spec) -> std::optional<std::string> {
        auto* h = static_cast<Host*>(target);
        h->keys.emplace_back(spec);
        h->target_seen = target;
        h->selector_seen = selector;
        return std::string("[3][Fehler %ld|Datei %s][Abbrechen|OK]");
      });
  responder_.Queue(Answer::Press("Abbrechen"));
  EXPECT_EQ(DoAlert(2, "[1][Error %ld|File %s][Cancel|OK]", -36, "a"), 1);
  EXPECT_EQ(host.keys, Strings{"[1][Error %ld|File %s][Cancel|OK]"});
  EXPECT_EQ(host.target_seen, &host);
  EXPECT_EQ(host.selector_seen, "corloAlert:");
  EXPECT_EQ(LastPanel().style, AlertStyle::kCritical);
  EXPECT_EQ(LastPanel().message_text, "Fehler -36");
  EXPECT_EQ(LastPanel().informative_text, "Datei a");
  // The untranslated entries skip the host.
  host.keys.clear();
  DoAlertWithString(1, "[1][direct %d][OK]", 5);
  DoAlertWithFormat(1, "[1][c string %s][OK]", "x");
  EXPECT_TRUE(host.keys.empty());
  EXPECT_EQ(LastPanel().message_text, "c string x");
}

TEST_F(AlertTest, DefaultHostTranslatesThroughTheStringsTableAndResolvesEscapes) {
  // Untranslated: the alert string itself, escapes resolved.
  EXPECT_EQ(CorloAlertText(nullptr, nullptr, "[1][Don\\U2019t][OK]"),
            std::string("[1][Don") + kApostrophe + "t][OK]");
  // Translated, by the escaped key or by the resolved one.
  Engine().AlertStringsTable["[1][Don\\U2019t][OK]"] = "[1][Nicht\\U2026][OK]";
  EXPECT_EQ(CorloAlertText(nullptr, nullptr, "[1][Don\\U2019t][OK]"), "[1][Nicht\xE2\x80\xA6][OK]");
  Engine().AlertStringsTable[std::string("[1][Can") + kApostrophe + "t][OK]"] =
      "[1][Kann nicht][OK]";
  EXPECT_EQ(CorloAlertText(nullptr, nullptr, "[1][Can\\U2019t][OK]"), "[1][Kann nicht][OK]");
  // The current document's window leaves full screen first.
  int left = 0;
  HostApp().leaveFullScreen = [&left] { ++left; };
  CorloAlertText(nullptr, nullptr, "[1][x][OK]");
  EXPECT_EQ(left, 1);
  // Through DoAlert the check mark escape becomes a check box.
  DoAlert(1, "[2][Sure?][Yes|\\U221AAsk again]");
  EXPECT_TRUE(LastPanel().has_check_box);
  // The engine itself resolves no escapes.
  DoAlertWithString(1, "[2][Sure?][Yes|\\U221AAsk again]");
  EXPECT_FALSE(LastPanel().has_check_box);
  EXPECT_EQ(LastPanel().ScreenOrder(), (Strings{"\\U221AAsk again", "Yes"}));
}

// --- headless ---

TEST(AlertHeadless, AnswersTheDefaultButtonAndLogs) {
  ResetEngineState();
  InstallDefaultAlertTextCallback();
  base::SystemLogCapture log;
  EXPECT_EQ(DoAlert(2, "[1][Save changes?|Your edits are kept.][Don\\U2019t Save|Save|Cancel]"), 2);
  EXPECT_EQ(DoAlert(0, "[1][Pick one][A|B|C]"), 3);  // the panel's default: the right edge
  const Strings lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("ALERT: Save changes? / Your edits are kept. [Don") +
                          kApostrophe + "t Save|Cancel|Save]");
  EXPECT_EQ(lines[1], "ALERT: Pick one [A|B|C]");
  // No host text: nothing shown, one line says so.
  SetAlertTextCallback(nullptr, nullptr, nullptr);
  EXPECT_EQ(DoAlert(1, "[1][Quiet][OK]"), 1);
  EXPECT_TRUE(log.Contains("ALERT not shown (no alert text from the host): [1][Quiet][OK]"));
  ResetEngineState();
}

// --- the memory reserve ---

std::deque<bool>& ReserveScript() {
  static std::deque<bool> script;
  return script;
}
int& ReserveCalls() {
  static int calls = 0;
  return calls;
}
void* ScriptedReserve(std::size_t size) {
  ++ReserveCalls();
  bool succeed = true;
  if (!ReserveScript().empty()) {
    succeed = ReserveScript().front();
    ReserveScript().pop_front();
  }
  return succeed ? std::malloc(size) : nullptr;
}

class AlertReserveTest : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    ReserveScript().clear();
    ReserveCalls() = 0;
    Engine().AlertReserveAllocate = &ScriptedReserve;
  }
};

TEST_F(AlertReserveTest, HeldBetweenAlertsFromTheFirstOn) {
  EXPECT_FALSE(Engine().AlertMemoryReserve);
  DoAlert(1, "[1][one][OK]");
  EXPECT_TRUE(Engine().AlertMemoryReserve);
  EXPECT_EQ(ReserveCalls(), 2);  // first use, then after the alert
  DoAlert(1, "[1][two][OK]");
  EXPECT_EQ(ReserveCalls(), 3);
  EXPECT_EQ(responder_.panels().size(), 2u);
}

TEST_F(AlertReserveTest, SecondAttemptWarnsOnceAndBothFailingStaysQuiet) {
  // First use succeeds; after the alert the first attempt fails, the second
  // succeeds: the warning is shown, and its own clean-up (fail, succeed
  // again) does not warn from inside the warning.
  ReserveScript() = {true, false, true, false, true};
  EXPECT_EQ(DoAlert(1, "[1][one][OK]"), 1);
  ASSERT_EQ(responder_.panels().size(), 2u);
  const AlertPanel& warning = responder_.panels()[1];
  EXPECT_EQ(warning.style, AlertStyle::kCritical);
  EXPECT_EQ(warning.message_text, "Pendralux has allocated dangerously much memory.");
  EXPECT_EQ(warning.informative_text,
            "Less than 10 MB are available in virtual memory. This can cause crashes. Please "
            "use less audio data.");
  EXPECT_TRUE(Engine().AlertMemoryReserve);
  EXPECT_EQ(Engine().LowMemoryWarningNesting, 0);

  // Both attempts fail: no reserve, nothing shown.
  ReserveScript() = {false, false};
  DoAlert(1, "[1][two][OK]");
  EXPECT_EQ(responder_.panels().size(), 3u);
  EXPECT_FALSE(Engine().AlertMemoryReserve);
  EXPECT_EQ(Engine().AlertShowing, 0);
}

// --- result codes ---

TEST_F(AlertTest, ErrorAlertReportsCodeAndFileName) {
  base::SystemLogCapture log;
  const struct {
    std::int32_t code;
    const char* file;
    int result;
    const char* informative;  // null: nothing shown
  } cases[] = {
      {0, "x", 1, nullptr},
      {-128, "", 1, nullptr},
      {-43, "", 0, "Result code = -43"},
      {-43, "Song.pdx", 0, "Result code = -43\nFile = Song.pdx"},
      {70000, "", 0, "Result code = 70000"},
      {-2147483647 - 1, "", 0, "Result code = -2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::size_t before = responder_.panels().size();
    EXPECT_EQ(ErrorAlert(c.code, c.file), c.result);
    if (c.informative == nullptr) {
      EXPECT_EQ(responder_.panels().size(), before);
      continue;
    }
    ASSERT_EQ(responder_.panels().size(), before + 1);
    EXPECT_EQ(LastPanel().message_text, "An error occurred.");
    EXPECT_EQ(LastPanel().informative_text, c.informative);
    EXPECT_EQ(LastPanel().ScreenOrder(), Strings{"OK"});
  }
  EXPECT_TRUE(log.Contains("Result code -43: File not found"));
  const char* no_name = nullptr;
  EXPECT_EQ(ErrorAlert(-39, no_name), 0);
  EXPECT_EQ(LastPanel().informative_text, "Result code = -39");
  EXPECT_EQ(ErrorAlertCode(-36), 0);
  EXPECT_EQ(LastPanel().informative_text, "Result code = -36");
}

TEST_F(AlertTest, ErrorAlertFileSpecificationName) {
  auto spec_with = [](int length, std::string_view name) {
    std::vector<std::uint8_t> spec(70, 0);
    spec[6] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < name.size() && 7 + i < spec.size(); ++i) {
      spec[7 + i] = static_cast<std::uint8_t>(name[i]);
    }
    return spec;
  };
  const std::string longest(63, 'n');
  const struct {
    const char* label;
    std::vector<std::uint8_t> spec;
    std::string shown;
  } cases[] = {
      {"plain", spec_with(8, "Song.pdx"), "Song.pdx"},
      {"63 characters", spec_with(63, longest), longest},
      {"length 64", spec_with(64, longest), "Broken filename"},
      {"length 255", spec_with(255, longest), "Broken filename"},
      {"zero byte ends it", spec_with(6, std::string("ab\0cd", 5)), "ab"},
      {"record cut short", std::vector<std::uint8_t>(10, 20), "Broken filename"},
      {"no name field", std::vector<std::uint8_t>(6, 0), "Broken filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ErrorAlertFSSpec(-43, c.spec), 0);
    EXPECT_EQ(LastPanel().informative_text, "Result code = -43\nFile = " + c.shown);
  }
  // An empty name shows the text without a file line.
  ErrorAlertFSSpec(-43, spec_with(0, ""));
  EXPECT_EQ(LastPanel().informative_text, "Result code = -43");
  EXPECT_EQ(ErrorAlertFSSpec(0, spec_with(64, "")), 1);
}

}  // namespace
}  // namespace pdx
