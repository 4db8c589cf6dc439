// The undo manager: a stack of undo groups and one of redo groups. A change
// registers its inverse call; every registration made between the opening
// and closing of a group is undone as one step. With groups by event (the
// default) the first registration opens a group that closes at the end of
// the current run-loop turn, so one user action is one step. Calls
// registered while undoing form the redo step and calls registered while
// redoing the undo step; any other registration clears the redo stack.
// Action names label the steps ("Change Patch Name"). Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdx::foundation {

class UndoManager {
 public:
  using Action = std::function<void()>;

  UndoManager();
  ~UndoManager();
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;

  // Records `action` (the inverse of a change of `target`) in the open
  // group, opening one for the run-loop turn when grouping by event.
  void RegisterUndo(const void* target, Action action);
  // Names the open group (or the last closed one when none is open).
  // Ignored while undoing or redoing: the step keeps its name.
  void SetActionName(std::string name);
  std::string UndoActionName() const;
  std::string RedoActionName() const;

  bool CanUndo() const;
  bool CanRedo() const { return !redo_.empty(); }
  // Undoes the last step; an open group of the current turn closes first.
  // Nothing happens (one log line) inside an explicit group.
  void Undo();
  void Redo();
  bool IsUndoing() const { return undoing_; }
  bool IsRedoing() const { return redoing_; }

  void BeginUndoGrouping();
  void EndUndoGrouping();
  int GroupingLevel() const { return level_; }
  bool GroupsByEvent() const { return groups_by_event_; }
  void SetGroupsByEvent(bool on) { groups_by_event_ = on; }
  // Closes the group opened for the current run-loop turn (the run loop
  // does this itself; tests without a running loop call it).
  void CloseEventGroup();

  void DisableUndoRegistration() { ++disabled_; }
  void EnableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
  }
  bool IsUndoRegistrationEnabled() const { return disabled_ == 0; }

  void RemoveAllActions();
  void RemoveAllActionsWithTarget(const void* target);
  // The number of steps kept; 0 keeps all.
  void SetLevelsOfUndo(std::size_t levels);
  std::size_t UndoCount() const { return undo_.size(); }
  std::size_t RedoCount() const { return redo_.size(); }

 private:
  struct Entry {
    const void* target;
    Action action;
  };
  struct Group {
    std::vector<Entry> entries;
    std::string name;
  };
  std::deque<Group>& Destination() { return undoing_ ? redo_ : undo_; }
  void Trim();
  void Run(std::deque<Group>& from, bool undoing);

  std::deque<Group> undo_;
  std::deque<Group> redo_;
  std::unique_ptr<Group> open_;  // the group being filled
  int level_ = 0;
  bool event_group_open_ = false;
  bool groups_by_event_ = true;
  bool undoing_ = false;
  bool redoing_ = false;
  int disabled_ = 0;
  std::size_t levels_ = 0;
  std::shared_ptr<UndoManager*> self_;  // lets a queued close find out whether we still exist
};

}  // namespace pdx::foundation
