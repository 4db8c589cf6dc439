// The seam through which alert panels are shown: the headless responder,
// the scripted one of the tests, and the choice between them.

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/system_log.h"

namespace pdx {

namespace {

// One line for the log: the message, the informative lines, the check box
// and the buttons as they appear left to right.
void LogAlert(const AlertPanel& panel) {
  std::string line = "ALERT: " + panel.message_text;
  std::string_view info = panel.informative_text;
  while (!info.empty() && info.back() == '\n') info.remove_suffix(1);
  std::size_t start = 0;
  while (start < info.size()) {
    std::size_t end = info.find('\n', start);
    if (end == std::string_view::npos) end = info.size();
    line += " / ";
    line += info.substr(start, end - start);
    start = end + 1;
  }
  if (panel.has_check_box) {
    line += fmt::format(" ({} {})", panel.check_box_checked ? "[x]" : "[ ]", panel.check_box_label);
  }
  const std::vector<std::string> titles = panel.ScreenOrder();
  line += " [";
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i != 0) line += '|';
    line += titles[i];
  }
  line += ']';
  base::SystemLog(line);
}

HeadlessAlertResponder& Headless() {
  static HeadlessAlertResponder responder;
  return responder;
}

}  // namespace

std::vector<std::string> AlertPanel::ScreenOrder() const {
  std::vector<std::string> titles;
  titles.reserve(buttons.size());
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) titles.push_back(it->title);
  return titles;
}

void AlertResponder::Beep(int /*duration*/) {}

void AlertResponder::ReportException(std::string_view what) {
  base::SystemLogF("Exception while showing an alert: {}", what);
}

int HeadlessAlertResponder::RunModal(AlertPanel& panel) {
  LogAlert(panel);
  return kAlertFirstButtonResponse;  // the panel's default button
}

int ScriptedAlertResponder::RunModal(AlertPanel& panel) {
  panels_.push_back(panel);
  LogAlert(panel);
  if (on_show_ != nullptr) on_show_(on_show_context_);

  Answer answer = Answer::Default();
  if (!answers_.empty()) {
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  if (answer.check_box && panel.has_check_box) panel.check_box_checked = *answer.check_box;
  panels_.back().check_box_checked = panel.check_box_checked;

  const int count = static_cast<int>(panel.buttons.size());
  switch (answer.kind) {
    case Answer::Kind::kDefault:
      return kAlertFirstButtonResponse;
    case Answer::Kind::kTitle:
      for (int i = 0; i < count; ++i) {
        if (panel.buttons[static_cast<std::size_t>(i)].title == answer.title) {
          return kAlertFirstButtonResponse + i;
        }
      }
      base::SystemLogF("Scripted alert answer: no button \"{}\"; pressing the default",
                       answer.title);
      return kAlertFirstButtonResponse;
    case Answer::Kind::kScreenPosition:
      // Screen position 1 is the leftmost, the one added last. Positions
      // outside the panel are passed on as they are, like a broken panel.
      return kAlertFirstButtonResponse + (count - answer.screen_position);
  }
  return kAlertFirstButtonResponse;
}

void ScriptedAlertResponder::Beep(int duration) {
  beeps_.push_back(duration);
}

void ScriptedAlertResponder::ReportException(std::string_view what) {
  exceptions_.emplace_back(what);
  AlertResponder::ReportException(what);
}

AlertResponder* SetAlertResponder(AlertResponder* responder) {
  return std::exchange(Engine().AlertResponderInUse, responder);
}

AlertResponder& CurrentAlertResponder() {
  AlertResponder* responder = Engine().AlertResponderInUse;
  return responder != nullptr ? *responder : Headless();
}

}  // namespace pdx
