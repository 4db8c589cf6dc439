#include <gtest/gtest.h>

#include "Models/concert_nodes.h"
#include "Source/Models/model_fixture.h"
#include "base/system_log.h"
#include "foundation/user_defaults.h"

namespace pdx::models {
namespace {

using foundation::ObjectRef;
using testing::ModelTest;

class ConcertTree : public ModelTest {};

TEST_F(ConcertTree, CountsAndFindsPatchesInPatchListOrder) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto c = Patch("C");
  auto set = Set("S", {a, b});
  auto concert = Concert({set, c});
  EXPECT_EQ(concert->performanceCount(), 3u);
  EXPECT_EQ(concert->getPerformanceAtIndex(0), a.get());
  EXPECT_EQ(concert->getPerformanceAtIndex(1), b.get());
  EXPECT_EQ(concert->getPerformanceAtIndex(2), c.get());
  EXPECT_EQ(concert->getPerformanceAtIndex(3), nullptr);
  // A set inside a set.
  auto d = Patch("D");
  set->addSet(Set("Inner", {d}));
  EXPECT_EQ(concert->getPerformanceAtIndex(2), d.get());
  EXPECT_EQ(concert->performances(), (NodeList{a, b, d, c}));
  EXPECT_EQ(a->depth(), 2u);
  EXPECT_EQ(d->depth(), 3u);
  EXPECT_EQ(concert->returnNextAndResetPatchNumberTo(0), 4);
}

TEST_F(ConcertTree, ProgramChangeNumbersStopAt127) {
  NodeList patches;
  for (int i = 0; i < 130; ++i) patches.push_back(Patch("P" + std::to_string(i)));
  auto concert = Concert(patches);
  EXPECT_EQ(concert->reorderPatchChangeNumbers(), 129);
  for (int i = 0; i < 128; ++i) {
    auto& p = static_cast<HvPatch&>(*patches[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(p.hasProgramChange());
    EXPECT_EQ(p.patchChangeNumber(), i);
  }
  EXPECT_FALSE(static_cast<HvPatch&>(*patches[128]).hasProgramChange());
  EXPECT_FALSE(static_cast<HvPatch&>(*patches[129]).hasProgramChange());
  EXPECT_EQ(Concert()->reorderPatchChangeNumbers(), -1);
}

TEST_F(ConcertTree, RunningNumbersCountDisabledPatchesToo) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto c = Patch("C");
  auto concert = Concert({a, Set("S", {b}), c});
  b->setDisabled(true);
  concert->resetCurrentPatchNumbers();
  EXPECT_EQ(a->patchNumber(), 1);
  EXPECT_EQ(b->patchNumber(), 2);
  EXPECT_EQ(c->patchNumber(), 3);
  foundation::UserDefaults::Standard().SetBool(kExportPatchWithNumberDefault, true);
  EXPECT_EQ(c->exportName(), "003 C");
  foundation::UserDefaults::Standard().RemoveObject(kExportPatchWithNumberDefault);
  EXPECT_EQ(c->exportName(), "C");
}

TEST_F(ConcertTree, AttributeChangesAreUndoableWithTheirNames) {
  auto patch = Patch("Piano");
  auto concert = Concert({Set("S", {patch})});
  doc.setConcert(concert);
  doc.current = patch.get();

  patch->setName(std::string("Strings"));
  EXPECT_EQ(doc.undo.UndoActionName(), "Change Patch Name");
  EXPECT_GE(doc.updated, 1);
  EXPECT_GE(doc.dirty, 1);
  doc.undo.CloseEventGroup();
  doc.undo.Undo();
  EXPECT_EQ(patch->name(), "Piano");
  doc.undo.Redo();
  EXPECT_EQ(patch->name(), "Strings");

  const std::size_t steps = doc.undo.UndoCount();
  patch->setTempo(0.0f);  // ignored altogether
  doc.undo.CloseEventGroup();
  EXPECT_EQ(doc.undo.UndoCount(), steps);

  patch->setDisabled(true);
  EXPECT_EQ(doc.undo.UndoActionName(), "Disable Patch");
  patch->setHasTempo(true);
  EXPECT_EQ(doc.undo.UndoActionName(), "Enable Patch Tempo");
  patch->setImagePath(std::string("/exists/icon.png"));
  EXPECT_EQ(doc.undo.UndoActionName(), "Change Patch Icon");
  doc.undo.CloseEventGroup();
  doc.undo.Undo();  // the three changes were one run-loop turn: one step
  EXPECT_FALSE(patch->ownDisabled());
  EXPECT_FALSE(patch->hasTempo());
  EXPECT_EQ(patch->imagePath(), "/support/Images/2.png");

  // The program-change number records a step even when unchanged.
  const int dirty = doc.dirty;
  patch->setPatchChangeNumber(patch->patchChangeNumber());
  EXPECT_EQ(doc.undo.UndoActionName(), "Change Program Change Number");
  EXPECT_EQ(doc.dirty, dirty + 1);
}

TEST_F(ConcertTree, ExportNamesTurnSlashesIntoColons) {
  EXPECT_EQ(Patch("Verse/Chorus/Out")->exportName(), "Verse:Chorus:Out");
  EXPECT_EQ(HvAbstractNode::make<HvPatch>()->name(), "Untitled Patch");
  doc.display_name = "Tour.concert";
  auto concert = Concert();
  doc.setConcert(concert);
  EXPECT_EQ(concert->name(), "Tour");
  concert->setName(std::string("ignored"));
  EXPECT_EQ(concert->name(), "Tour");
  doc.display_name = "Tour.concerts";
  EXPECT_EQ(concert->name(), "Tour.concerts");
}

TEST_F(ConcertTree, DisabledFlagsFlowDownAndTheConcertIsNeverDisabled) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto set = Set("S", {a, b});
  auto concert = Concert({set});
  doc.setConcert(concert);
  concert->HvAbstractNode::setDisabled(true);
  EXPECT_TRUE(concert->ownDisabled());
  EXPECT_FALSE(concert->disabled());
  concert->HvAbstractNode::setDisabled(false);

  // A set's flag is given to every node below it, each as its own step.
  set->setDisabled(true);
  EXPECT_TRUE(a->ownDisabled());
  EXPECT_TRUE(b->ownDisabled());
  EXPECT_TRUE(a->disabled());
  doc.undo.CloseEventGroup();
  doc.undo.Undo();
  EXPECT_FALSE(a->ownDisabled());
  EXPECT_FALSE(set->ownDisabled());

  // Only the set's own flag: its patches report disabled through it.
  set->HvAbstractNode::setDisabled(true);
  EXPECT_FALSE(a->ownDisabled());
  EXPECT_TRUE(a->disabled());
}

TEST_F(ConcertTree, EffectiveTempoSkipsGrandparents) {
  auto patch = Patch("P");
  auto set = Set("S", {patch});
  auto concert = Concert({set});
  doc.setConcert(concert);
  concert->setTempo(90.0f);
  concert->setHasTempo(true);
  EXPECT_FLOAT_EQ(patch->tempo(), 100.0f);  // the document's, not the concert's
  set->setHasTempo(true);
  set->setTempo(80.0f);
  EXPECT_FLOAT_EQ(patch->tempo(), 80.0f);
  patch->setHasTempo(true);
  patch->setTempo(70.0f);
  EXPECT_FLOAT_EQ(patch->tempo(), 70.0f);

  // A concert that follows MIDI tempo reports the document's tempo.
  concert->setFollowMIDITempo(true);
  EXPECT_TRUE(doc.follow);
  EXPECT_FLOAT_EQ(concert->tempo(), doc.live_tempo);
}

TEST_F(ConcertTree, OnlyTheTempoInForceAtTheCurrentNodeReachesTheLiveTempo) {
  auto playing = Patch("Playing");
  auto other = Patch("Other");
  auto set = Set("S", {playing, other});
  auto concert = Concert({set});
  doc.setConcert(concert);
  doc.current = playing.get();

  other->setHasTempo(true);
  other->setTempo(140.0f);  // another patch: the live tempo stays
  EXPECT_FLOAT_EQ(doc.live_tempo, 100.0f);
  set->setTempo(95.0f);  // the set has no tempo of its own in force
  EXPECT_FLOAT_EQ(doc.live_tempo, 100.0f);
  set->setHasTempo(true);  // now the playing patch inherits the set's
  EXPECT_FLOAT_EQ(doc.live_tempo, 95.0f);
  set->setTempo(96.0f);
  EXPECT_FLOAT_EQ(doc.live_tempo, 96.0f);
  playing->setHasTempo(true);
  EXPECT_FLOAT_EQ(doc.live_tempo, 120.0f);
  playing->setTempo(121.0f);
  EXPECT_FLOAT_EQ(doc.live_tempo, 121.0f);
}

TEST_F(ConcertTree, NavigationWrapsAndSkipsDisabledNodes) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto c = Patch("C");
  auto set = Set("S", {a, b});
  auto empty = Set("E");
  auto concert = Concert({set, empty, c});
  EXPECT_EQ(set->nextNodeOfClass(kPatchClass), a.get());
  EXPECT_EQ(empty->nextNodeOfClass(kAbstractNodeClass), c.get());
  EXPECT_EQ(set->nodeOfClassBeforeChild(kSetClass, a.get()), set.get());
  EXPECT_EQ(c->nextNodeOfClass(kPatchClass), a.get());  // wraps
  EXPECT_EQ(a->prevNodeOfClass(kPatchClass), c.get());
  EXPECT_EQ(b->nextNodeOfClass(kAbstractNodeClass), empty.get());

  b->setDisabled(true);
  EXPECT_EQ(a->nextEnabledNodeOfClass(kPatchClass), c.get());
  a->setDisabled(true);
  c->setDisabled(true);
  EXPECT_EQ(a->nextEnabledNodeOfClass(kPatchClass), nullptr);
  EXPECT_EQ(c->prevEnabledNodeOfClass(kPatchClass), nullptr);

  base::SystemLogCapture log;
  auto stranger = Patch("X");
  EXPECT_EQ(set->nodeOfClassAfterChild(kPatchClass, stranger.get()), c.get());
  EXPECT_TRUE(log.Contains(
      "Invalid parameter not satisfying aNode && [self indexOfChild:aNode] != NSNotFound"));
}

TEST_F(ConcertTree, EnabledListsLeaveOutDisabledBranches) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto c = Patch("C");
  auto off = Set("Off", {Patch("Hidden")});
  auto on = Set("On", {a, b});
  auto concert = Concert({off, on, c});
  off->setDisabled(true);
  EXPECT_EQ(concert->enabledPerformancesAndSetsFlat(), (NodeList{on, a, b, c}));
  auto nested = concert->enabledPerformances();
  ASSERT_EQ(nested.size(), 2u);
  auto inner = foundation::AsArray(nested[0]);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->items(), (std::vector<foundation::ObjectRef>{a, b}));
  EXPECT_EQ(nested[1], c);
}

TEST_F(ConcertTree, CoversAndDescendants) {
  auto a = Patch("A");
  auto set = Set("S", {a});
  auto other = Set("T");
  auto concert = Concert({set, other});
  EXPECT_TRUE(a->isDescendantOfNode(a.get()));
  EXPECT_TRUE(a->isDescendantOfNode(concert.get()));
  EXPECT_FALSE(set->isDescendantOfNode(a.get()));
  EXPECT_EQ(HvAbstractNode::minimumNodeCoverFromNodesInArray({concert}), (NodeList{set, other}));
  EXPECT_EQ(HvAbstractNode::minimumNodeCoverFromNodesInArray({set, a}), NodeList{set});
  EXPECT_EQ(HvAbstractNode::minimumNodeCoverFromNodesInArray({a, set}), NodeList{set});
}

TEST_F(ConcertTree, UniqueUntitledNamesTakeAsManyPassesAsNeeded) {
  auto first = Set("Untitled Set 2");
  auto second = Set("Untitled Set");
  auto concert = Concert({first, second});
  auto fresh = HvAbstractNode::make<HvSet>();
  fresh->setUniqueUntitledNameInFolder(concert.get(), "Untitled Set", "Untitled Set %u");
  EXPECT_EQ(fresh->name(), "Untitled Set 3");
  auto lone = HvAbstractNode::make<HvSet>();
  lone->setUniqueUntitledNameInFolder(Concert().get(), "Untitled Set", "Untitled Set %u");
  EXPECT_EQ(lone->name(), "Untitled Set");
}

TEST_F(ConcertTree, ImagePathsFallBackToSupportImages) {
  auto patch = Patch("P");
  EXPECT_EQ(patch->imagePath(), "/support/Images/2.png");
  patch->setImagePath(std::string("/gone/Guitar.png"));
  EXPECT_EQ(patch->imagePath(), "/support/Images/Guitar.png");
  patch->setImagePath(std::string("/exists/Mine.png"));
  EXPECT_EQ(patch->imagePath(), "/exists/Mine.png");
}

TEST_F(ConcertTree, InsertingAnExistingChildOrAnAncestorIsRefusedNotFatal) {
  auto a = Patch("A");
  auto set = Set("S", {a});
  auto concert = Concert({set});
  doc.setConcert(concert);
  base::SystemLogCapture log;
  EXPECT_FALSE(set->insertChild(a, 0));
  EXPECT_TRUE(log.Contains("Trying to insert child whom already exists"));
  EXPECT_EQ(set->numberOfChildren(), 1u);
  EXPECT_FALSE(set->insertChild(concert, 0));  // would make a cycle
  EXPECT_EQ(set->numberOfChildren(), 1u);
  // The same node twice in a list to take over: kept once.
  auto b = Patch("B");
  auto twice = Set("Twice", {b, b});
  EXPECT_EQ(twice->numberOfChildren(), 1u);
}

TEST_F(ConcertTree, MovingTheCurrentPatchMakesTheNextNodeCurrent) {
  auto a = Patch("A");
  auto b = Patch("B");
  auto s1 = Set("S1", {a, b});
  auto s2 = Set("S2");
  auto concert = Concert({s1, s2});
  doc.setConcert(concert);
  doc.current = a.get();
  const int updated = doc.updated;
  s1->moveChild(a.get(), s2.get(), 0);
  EXPECT_EQ(doc.current, b.get());
  EXPECT_EQ(a->parent(), s2.get());
  EXPECT_EQ(a->document(), &doc);
  EXPECT_EQ(s2->children(), NodeList{a});
  EXPECT_EQ(doc.updated, updated + 1);

  s2->removeChild(a.get());
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(a->document(), nullptr);
  s1->deleteAllChildren();
  EXPECT_EQ(s1->numberOfChildren(), 0u);
  EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(ConcertTree, ObservedChangesReachTheirHandlers) {
  struct Recording : HvSet {
    void keyboardLayerMoved(foundation::Object*, std::int32_t from, std::int32_t to) override {
      moves.emplace_back(from, to);
    }
    void ancestorParameterMappingDidChange(const ObjectRef&, const ObjectRef&) override {}
    std::vector<std::pair<int, int>> moves;
  };
  struct Child : HvPatch {
    void ancestorParameterMappingDidChange(const ObjectRef&, const ObjectRef& identity) override {
      heard.push_back(foundation::StringValue(identity));
    }
    std::vector<std::string> heard;
  };
  auto node = HvAbstractNode::make<Recording>();
  auto child = HvAbstractNode::make<Child>();
  node->setChildren({child});
  auto concert = Concert({node});
  doc.setConcert(concert);
  foundation::KeyValueChange change;
  change.old_value = foundation::MakeNumber(0);
  change.new_value = foundation::MakeNumber(2);
  node->ObserveValueForKeyPath("keyboardLayer.keyboardIndex", nullptr, change, nullptr);
  EXPECT_EQ(node->moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  const int updated = doc.updated;
  node->ObserveValueForKeyPath("name", nullptr, {}, nullptr);
  EXPECT_EQ(doc.updated, updated + 1);
  // A mapping held under two controls: each control is reported below.
  auto mapping = foundation::MakeString("mapping");
  node->parameterMappingMap()->setObject(mapping, foundation::MakeString("I1"));
  node->parameterMappingMap()->setObject(mapping, foundation::MakeString("I2"));
  node->ObserveValueForKeyPath("sendsToAllChannels", mapping.get(), {}, nullptr);
  EXPECT_EQ(child->heard, (std::vector<std::string>{"I1", "I2"}));
  node->ObserveValueForKeyPath("unrelated", mapping.get(), {}, nullptr);
  EXPECT_EQ(child->heard.size(), 2u);
}

TEST_F(ConcertTree, AbstractQuestionsLogAndAnswerNothing) {
  base::SystemLogCapture log;
  struct Bare : HvAbstractNode {
    std::string_view ClassName() const override { return "Bare"; }
  } bare;
  EXPECT_EQ(bare.localizedTypeName(), "");
  EXPECT_TRUE(log.Contains(
      "Abstract method -[Bare localizedTypeName] not overridden by concrete subclass"));
  EXPECT_EQ(bare.performanceCount(), 0u);
  EXPECT_TRUE(bare.performances().empty());
  EXPECT_EQ(log.Count("Abstract class."), 2);
}

}  // namespace
}  // namespace pdx::models
