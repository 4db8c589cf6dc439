#include "foundation/undo_manager.h"

#include <algorithm>

#include "base/system_log.h"
#include "foundation/run_loop.h"

namespace pdx::foundation {

UndoManager::UndoManager() : self_(std::make_shared<UndoManager*>(this)) {}

UndoManager::~UndoManager() {
  *self_ = nullptr;
}

void UndoManager::BeginUndoGrouping() {
  if (level_ == 0) open_ = std::make_unique<Group>();
  ++level_;
}

void UndoManager::EndUndoGrouping() {
  if (level_ == 0) {
    base::SystemLog("endUndoGrouping called without a matching beginUndoGrouping");
    return;
  }
  if (--level_ > 0) return;
  event_group_open_ = false;
  std::unique_ptr<Group> group = std::move(open_);
  // An empty group is no step.
  if (!group || group->entries.empty()) return;
  Destination().push_back(std::move(*group));
  Trim();
}

void UndoManager::CloseEventGroup() {
  if (event_group_open_ && level_ == 1) EndUndoGrouping();
}

void UndoManager::RegisterUndo(const void* target, Action action) {
  if (disabled_ > 0 || !action) return;
  if (level_ == 0) {
    if (!groups_by_event_) {
      base::SystemLog("undo registration outside a group while not grouping by event; ignored");
      return;
    }
    BeginUndoGrouping();
    event_group_open_ = true;
    // The group of this run-loop turn closes once the turn's work is done.
    std::weak_ptr<UndoManager*> weak = self_;
    RunLoop::Current().Perform([weak] {
      if (auto self = weak.lock(); self && *self) (*self)->CloseEventGroup();
    });
  }
  if (!undoing_ && !redoing_) redo_.clear();
  open_->entries.push_back({target, std::move(action)});
}

void UndoManager::SetActionName(std::string name) {
  if (undoing_ || redoing_) return;
  if (open_) {
    open_->name = std::move(name);
  } else if (!undo_.empty()) {
    undo_.back().name = std::move(name);
  }
}

bool UndoManager::CanUndo() const {
  return !undo_.empty() || (open_ && event_group_open_ && level_ == 1 && !open_->entries.empty());
}

std::string UndoManager::UndoActionName() const {
  if (open_ && event_group_open_ && !open_->entries.empty()) return open_->name;
  return undo_.empty() ? std::string() : undo_.back().name;
}

std::string UndoManager::RedoActionName() const {
  return redo_.empty() ? std::string() : redo_.back().name;
}

void UndoManager::Run(std::deque<Group>& from, bool undoing) {
  Group group = std::move(from.back());
  from.pop_back();
  undoing_ = undoing;
  redoing_ = !undoing;
  // The inverse calls registered now form the opposite step, named alike.
  const bool by_event = groups_by_event_;
  BeginUndoGrouping();
  open_->name = group.name;
  for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) it->action();
  std::unique_ptr<Group> opposite = std::move(open_);
  level_ = 0;
  event_group_open_ = false;
  groups_by_event_ = by_event;
  if (opposite && !opposite->entries.empty()) {
    (undoing ? redo_ : undo_).push_back(std::move(*opposite));
    Trim();
  }
  undoing_ = false;
  redoing_ = false;
}

void UndoManager::Undo() {
  CloseEventGroup();
  if (level_ > 0) {
    base::SystemLog("undo is not possible inside an open undo group");
    return;
  }
  if (undo_.empty()) return;
  Run(undo_, true);
}

void UndoManager::Redo() {
  CloseEventGroup();
  if (level_ > 0 || redo_.empty()) return;
  Run(redo_, false);
}

void UndoManager::RemoveAllActions() {
  undo_.clear();
  redo_.clear();
  open_.reset();
  level_ = 0;
  event_group_open_ = false;
}

void UndoManager::RemoveAllActionsWithTarget(const void* target) {
  auto strip = [target](std::deque<Group>& stack) {
    for (Group& g : stack)
      std::erase_if(g.entries, [target](const Entry& e) { return e.target == target; });
    std::erase_if(stack, [](const Group& g) { return g.entries.empty(); });
  };
  strip(undo_);
  strip(redo_);
  if (open_) std::erase_if(open_->entries, [target](const Entry& e) { return e.target == target; });
}

void UndoManager::SetLevelsOfUndo(std::size_t levels) {
  levels_ = levels;
  Trim();
}

void UndoManager::Trim() {
  if (levels_ == 0) return;
  while (undo_.size() > levels_) undo_.pop_front();
  while (redo_.size() > levels_) redo_.pop_front();
}

}  // namespace pdx::foundation
