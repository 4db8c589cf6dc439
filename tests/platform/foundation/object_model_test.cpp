#include <gtest/gtest.h>

#include "base/system_log.h"
#include "foundation/key_value_observing.h"
#include "foundation/object.h"
#include "foundation/run_loop.h"
#include "foundation/undo_manager.h"
#include "platform/foundation/keyed_archive_test_objects.h"

namespace pdx::foundation {
namespace {

using testing::TestThing;

TEST(ObjectModel, RegistryKnowsClassesVersionsAndBases) {
  TestThing::Register();
  auto& registry = ClassRegistry::Shared();
  ASSERT_NE(registry.Find("TestThing"), nullptr);
  EXPECT_EQ(registry.Version("TestThing"), 3);
  EXPECT_EQ(registry.Version("NoSuchClass"), 0);
  EXPECT_EQ(registry.Chain("NSMutableArray"),
            (std::vector<std::string>{"NSMutableArray", "NSArray", "NSObject"}));
  TestThing t;
  EXPECT_EQ(t.ClassVersion(), 3);
  EXPECT_TRUE(t.IsKindOfClass("NSObject"));
  EXPECT_FALSE(t.IsKindOfClass("NSArray"));
}

TEST(ObjectModel, BoxedValuesCompareAndHashByValue) {
  EXPECT_TRUE(ObjectsEqual(MakeNumber(1), MakeReal(1.0)));
  EXPECT_EQ(MakeNumber(1)->Hash(), MakeReal(1.0)->Hash());
  EXPECT_FALSE(ObjectsEqual(MakeNumber(1), MakeString("1")));
  EXPECT_TRUE(ObjectsEqual(MakeString("a"), MakeString("a")));
  EXPECT_TRUE(ObjectsEqual(nullptr, nullptr));
  EXPECT_FALSE(ObjectsEqual(MakeString("a"), nullptr));
  auto t = std::make_shared<TestThing>();
  EXPECT_FALSE(ObjectsEqual(t, std::make_shared<TestThing>()));  // identity by default
  EXPECT_EQ(t->RetainCount(), 1);
  ObjectRef second = t;
  EXPECT_EQ(t->RetainCount(), 2);
}

TEST(ObjectModel, DictionariesLookUpByEqualityAndCopyTheirKeys) {
  DictionaryObject d;
  d.Set("a", MakeNumber(1));
  d.Set(MakeString("a"), MakeNumber(2));  // an equal key replaces
  d.Set(MakeNumber(3), MakeString("three"));
  EXPECT_EQ(d.size(), 2u);
  EXPECT_TRUE(ObjectsEqual(d.Get("a"), MakeNumber(2)));
  EXPECT_TRUE(ObjectsEqual(d.Get(MakeReal(3.0)), MakeString("three")));
  auto copy = AsDictionary(d.Copy());
  EXPECT_TRUE(copy->IsEqual(d));
  copy->Remove(MakeString("a"));
  EXPECT_FALSE(copy->IsEqual(d));
  EXPECT_EQ(d.size(), 2u);
}

struct Recorder : KeyValueObserver {
  struct Call {
    std::string path;
    Object* object;
    std::string old_value;
    std::string new_value;
    bool prior;
  };
  std::vector<Call> calls;
  void ObserveValueForKeyPath(std::string_view path, Object* object, const KeyValueChange& change,
                              void*) override {
    calls.push_back({std::string(path), object,
                     change.old_value ? change.old_value->Description() : "nil",
                     change.new_value ? change.new_value->Description() : "nil", change.is_prior});
  }
};

TEST(KeyValueObserving, ReportsOldAndNewValuesSynchronously) {
  auto t = std::make_shared<TestThing>();
  Recorder r;
  AddObserver(*t, &r, "name", kObserveNew | kObserveOld);
  t->SetName("one");
  t->SetName("two");
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].old_value, "nil");
  EXPECT_EQ(r.calls[0].new_value, "one");
  EXPECT_EQ(r.calls[1].old_value, "one");
  EXPECT_EQ(r.calls[1].new_value, "two");
  EXPECT_EQ(r.calls[1].object, t.get());
  t->SetCount(4);  // another key: not reported
  EXPECT_EQ(r.calls.size(), 2u);
  RemoveObserver(*t, &r, "name");
  t->SetName("three");
  EXPECT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(ObserverCount(*t), 0u);
  base::SystemLogCapture log;
  RemoveObserver(*t, &r, "name");  // not registered: logged, ignored
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(KeyValueObserving, DependentKeysInitialAndPriorReports) {
  RegisterDependentKeys("TestThing", "peer", {"count"});
  auto t = std::make_shared<TestThing>();
  Recorder r;
  AddObserver(*t, &r, "peer", kObserveNew | kObserveInitial | kObservePrior);
  ASSERT_EQ(r.calls.size(), 1u);  // the initial report
  t->SetCount(2);                 // count affects peer
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_TRUE(r.calls[1].prior);
  EXPECT_FALSE(r.calls[2].prior);
  EXPECT_EQ(r.calls[2].path, "peer");
  RemoveObserver(*t, &r, "peer");
}

TEST(KeyValueObserving, TwoSegmentPathsFollowTheObjectOfTheFirstKey) {
  auto outer = std::make_shared<TestThing>();
  auto first = std::make_shared<TestThing>();
  auto second = std::make_shared<TestThing>();
  outer->peer = first;
  Recorder r;
  AddObserver(*outer, &r, "peer.count", kObserveNew | kObserveOld);
  first->SetCount(5);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].path, "peer.count");
  EXPECT_EQ(r.calls[0].object, outer.get());
  EXPECT_EQ(r.calls[0].old_value, "0");
  EXPECT_EQ(r.calls[0].new_value, "5");
  second->count = 9;
  outer->SetPeer(second);  // the path now names 9
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1].old_value, "5");
  EXPECT_EQ(r.calls[1].new_value, "9");
  first->SetCount(6);  // no longer followed
  EXPECT_EQ(r.calls.size(), 2u);
  second->SetCount(10);
  EXPECT_EQ(r.calls.size(), 3u);
  RemoveObserver(*outer, &r, "peer.count");
  EXPECT_EQ(ObserverCount(*second), 0u);
}

TEST(KeyValueObserving, AnObservedObjectGoingAwayReleasesItsInnerRegistrations) {
  auto inner = std::make_shared<TestThing>();
  Recorder r;
  {
    auto outer = std::make_shared<TestThing>();
    outer->peer = inner;
    AddObserver(*outer, &r, "peer.count", kObserveNew);
    EXPECT_EQ(ObserverCount(*inner), 1u);
  }
  EXPECT_EQ(ObserverCount(*inner), 0u);
  inner->SetCount(3);
  EXPECT_TRUE(r.calls.empty());
}

TEST(UndoManager, GroupsOneRunLoopTurnAndNamesTheStep) {
  UndoManager undo;
  std::vector<int> log;
  undo.RegisterUndo(nullptr, [&] { log.push_back(1); });
  undo.RegisterUndo(nullptr, [&] { log.push_back(2); });
  undo.SetActionName("Change Patch Name");
  EXPECT_EQ(undo.GroupingLevel(), 1);
  // The turn ends: the group of this turn closes.
  RunLoop::Current().RunOnce(kDefaultRunLoopMode, base::HostTime{0});
  EXPECT_EQ(undo.GroupingLevel(), 0);
  EXPECT_EQ(undo.UndoCount(), 1u);
  EXPECT_EQ(undo.UndoActionName(), "Change Patch Name");
  undo.Undo();
  EXPECT_EQ(log, (std::vector<int>{2, 1}));  // inverse order
  EXPECT_FALSE(undo.CanUndo());
}

// A value whose setter registers its own inverse, as the model's setters do.
struct Settable {
  UndoManager* undo;
  std::string value;
  std::vector<bool> undoing_seen;
  void Set(std::string v) {
    std::string old = value;
    undo->RegisterUndo(this, [this, old] { Set(old); });
    undoing_seen.push_back(undo->IsUndoing());
    if (!undo->IsUndoing()) undo->SetActionName("Change " + v);
    value = std::move(v);
  }
};

TEST(UndoManager, UndoingRegistersTheRedoAndRedoingTheUndo) {
  UndoManager undo;
  Settable s{&undo, "a", {}};
  s.Set("b");
  undo.CloseEventGroup();
  s.Set("c");
  undo.CloseEventGroup();
  EXPECT_EQ(undo.UndoCount(), 2u);
  undo.Undo();
  EXPECT_EQ(s.value, "b");
  EXPECT_TRUE(s.undoing_seen.back());
  EXPECT_FALSE(undo.IsUndoing());
  EXPECT_EQ(undo.RedoActionName(), "Change c");
  undo.Undo();
  EXPECT_EQ(s.value, "a");
  undo.Redo();
  EXPECT_EQ(s.value, "b");
  EXPECT_EQ(undo.UndoActionName(), "Change b");
  undo.Redo();
  EXPECT_EQ(s.value, "c");
  EXPECT_FALSE(undo.CanRedo());
  undo.Undo();
  s.Set("d");  // a new change clears the redo stack
  undo.CloseEventGroup();
  EXPECT_FALSE(undo.CanRedo());
}

TEST(UndoManager, ExplicitGroupsTargetsLevelsAndDisabling) {
  UndoManager undo;
  int x = 0;
  int y = 0;
  undo.BeginUndoGrouping();
  undo.RegisterUndo(&x, [&] { --x; });
  undo.BeginUndoGrouping();  // nested groups join the outer one
  undo.RegisterUndo(&y, [&] { --y; });
  undo.EndUndoGrouping();
  undo.EndUndoGrouping();
  EXPECT_EQ(undo.UndoCount(), 1u);
  undo.RemoveAllActionsWithTarget(&x);
  undo.Undo();
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -1);

  undo.DisableUndoRegistration();
  undo.RegisterUndo(&x, [&] { --x; });
  undo.EnableUndoRegistration();
  EXPECT_FALSE(undo.CanUndo());

  undo.SetLevelsOfUndo(2);
  for (int i = 0; i < 3; ++i) {
    undo.RegisterUndo(&x, [] {});
    undo.CloseEventGroup();
  }
  EXPECT_EQ(undo.UndoCount(), 2u);
  base::SystemLogCapture log;
  undo.EndUndoGrouping();  // unmatched
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace pdx::foundation
