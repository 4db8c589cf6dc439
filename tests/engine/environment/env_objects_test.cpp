#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/message_queue.h"
#include "env_fixture.h"
#include "environment/message_posting.h"
#include "song/song_object_table.h"

namespace pdx::testing {
namespace {

using EnvObjects = EnvFixture;

TEST_F(EnvObjects, EveryTypeIsCreatedWithItsTableData) {
  const auto& types = DefaultEnvObjectTypes();
  // The Sequencer Input first, so the Physical Input finds its destination.
  std::vector<std::int32_t> order{kEnvSequencerInput};
  for (std::int32_t t = 0; t < kEnvTypeCount; ++t)
    if (t != kEnvSequencerInput) order.push_back(t);
  for (std::int32_t t : order) {
    SCOPED_TRACE(t);
    const std::int32_t ref = Make(t);
    ASSERT_GE(ref, 0);
    CInstCommon* o = Obj(ref);
    const EnvObjectDescriptor& d = types[static_cast<std::size_t>(t)];
    EXPECT_EQ(o->Type(), t);
    EXPECT_EQ(o->CableListOffset(), static_cast<std::uint32_t>(d.base_size));
    // The GM Mixer's own set-up gives it icon 304.
    EXPECT_EQ(o->S16(env_offset::kIcon), t == kEnvGMMixer ? 304 : (d.icon < 0 ? -d.icon : d.icon));
    EXPECT_EQ((o->Flags() & kEnvFlagUnlisted) != 0, d.icon < 0);
    EXPECT_EQ(o->U8(env_offset::kKindByte), d.kind);
    EXPECT_EQ(o->S16(env_offset::kWord96), -1);
    EXPECT_EQ(o->Layer(), 6);  // no environment window: the default layer
    EXPECT_EQ(o->U8(env_offset::kNameLead), ' ');
    EXPECT_EQ(Name(ref), d.default_name);
    if (t == kEnvChannelSplitter) {
      EXPECT_EQ(o->BlockSize(), 766u);
      EXPECT_EQ(o->CableCount(), 17);
    } else if (t == kEnvPhysicalInput) {
      EXPECT_EQ(o->CableCount(), 1);
      EXPECT_EQ(CableDestination(o->Cable(0)), kEnvRefSequencerInput);
    } else {
      EXPECT_EQ(o->BlockSize(), static_cast<std::uint32_t>(d.base_size));
    }
  }
}

TEST_F(EnvObjects, FixedSlotsAndOrdinarySlots) {
  struct Case {
    std::int32_t type;
    std::int32_t slot;
  };
  // Types with a slot of their own; ordinary objects start at slot 16.
  const Case cases[] = {{kEnvInterface, 4},       {kEnvPrinterPort, 8},    {kEnvMidiClick, 12},
                        {kEnvSequencerInput, 20}, {kEnvPhysicalInput, 24}, {kEnvSampleCell, 28},
                        {kEnvType21, 32},         {kEnvInstrument, 64},    {kEnvMonitor, 68}};
  for (const Case& c : cases) EXPECT_EQ(Make(c.type), c.slot) << c.type;
  // Entry 0 is the hidden null object; every free slot holds its pointer.
  EXPECT_EQ(Obj(0)->Type(), kEnvNoOutput);
  EXPECT_TRUE(Obj(0)->IsHidden());
  EXPECT_EQ(GetObjectSlotState(0), 2);
  EXPECT_EQ(GetObjectSlotState(36), 2);
  EXPECT_EQ(GetObjectSlotState(Slots() * 4), 3);
  // Slot 1 taken: a second Interface goes to the first free slot from 16.
  EXPECT_EQ(Make(kEnvInterface), 72);
  // A Sample Cell with a slot of the caller's choice keeps it.
  EXPECT_EQ(Make(kEnvSampleCell, -1, 40), 40);
}

TEST_F(EnvObjects, UnknownTypeBecomesAnInstrument) {
  const std::int32_t ref = Make(30);
  ASSERT_GE(ref, 0);
  EXPECT_EQ(Obj(ref)->Type(), kEnvInstrument);
  EXPECT_EQ(Name(ref), "(Instrument)");
  ASSERT_EQ(AlertMessages().size(), 1u);
  EXPECT_EQ(AlertMessages()[0], "Unknown Instrument Type");
}

TEST_F(EnvObjects, DestinationsThatLeadNowhereGiveNoCable) {
  // Slot 10 (reference 40) is free: no cable, the block has the base size.
  Make(kEnvInstrument);
  EXPECT_EQ(GetObjectSlotState(40), 2);
  const std::int32_t a = Make(kEnvInstrument, 40);
  EXPECT_EQ(Obj(a)->BlockSize(), 748u);
  // An existing destination gets the first cable.
  const std::int32_t b = Make(kEnvInstrument, a);
  ASSERT_EQ(Obj(b)->CableCount(), 1);
  EXPECT_EQ(CableDestination(Obj(b)->Cable(0)), a);
  // Types without outlets never get one.
  EXPECT_EQ(Obj(Make(kEnvSequencerInput, a))->CableCount(), 0);
}

TEST_F(EnvObjects, ReplacingAFixedSlotTakesTheOldFrame) {
  const std::int32_t click = Make(kEnvMidiClick);
  ASSERT_EQ(click, kEnvRefMidiClick);
  Obj(click)->SetS16(env_offset::kFrameLeft, 321);
  Obj(click)->SetS16(env_offset::kFrameTop, 123);
  const std::int32_t again = CreateEnvObjectAt(50, 60, kEnvMidiClick);
  EXPECT_EQ(again, kEnvRefMidiClick);
  EXPECT_EQ(Env().LastReplacedSlot, 12);
  EXPECT_EQ(Obj(again)->S16(env_offset::kFrameLeft), 321);
  EXPECT_EQ(Obj(again)->S16(env_offset::kFrameTop), 123);
  EXPECT_EQ(Obj(again)->U8(env_data::kPort), 64);
  // The replacement is announced (518 with 4 and the replaced slot).
  bool found = false;
  ForEachUMessage(*UMessageQueue().UMsgWriteBuffer, [&](const UMESSAGE& m) {
    if (m.code == 518 && m.Int(kUMsgTarget) == 4 && m.Int(kUMsgValue) == 12) found = true;
  });
  EXPECT_TRUE(found);
  // A new object without a replaced frame is placed at (x - 2, y - 2).
  const std::int32_t fresh = CreateEnvObjectAt(50, 60, kEnvMonitor);
  EXPECT_EQ(Obj(fresh)->S16(env_offset::kFrameLeft), 48);
  EXPECT_EQ(Obj(fresh)->S16(env_offset::kFrameTop), 58);
}

TEST_F(EnvObjects, ASlotPastTheTableGrowsTheTable) {
  ASSERT_EQ(EnsureObjectTableRoom(99 * 4), 0);
  ASSERT_EQ(Slots(), 100);
  const std::int32_t ref = Make(kEnvInstrument, -1, 4000);
  EXPECT_EQ(ref, 4000);
  EXPECT_EQ(Slots(), 1001);
  for (std::int32_t r = 400; r < 4000; r += 4) ASSERT_EQ(GetObjectSlotState(r), 2) << r;
  EXPECT_EQ(Obj(4000)->Type(), kEnvInstrument);
}

TEST_F(EnvObjects, ObjectsAreFoundByReferenceAndDeleted) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvMonitor);
  EXPECT_EQ(GetEnvObjectRef(Obj(a)), a);
  EXPECT_EQ(GetEnvObjectRef(Obj(b)), b);
  // Bad references answer the null object.
  for (std::int32_t bad : {-4, 6, Slots() * 4}) EXPECT_EQ(Obj(bad), Obj(0)) << bad;
  ASSERT_EQ(seqdelete(kEnvObjectTable, a), 0);
  EXPECT_EQ(GetObjectSlotState(a), 2);
  EXPECT_EQ(Obj(a), Obj(0));
  EXPECT_EQ(GetEnvObjectRef(Obj(b)), b);
  // The freed slot is the next one used.
  EXPECT_EQ(Make(kEnvFader), a);
}

TEST_F(EnvObjects, TypeInitialData) {
  const CInstCommon* inst = Obj(Make(kEnvInstrument));
  EXPECT_EQ(inst->S8(env_data::kKeyLimitHigh), 127);
  EXPECT_EQ(inst->U8(env_data::kVolume), 228);
  EXPECT_EQ(inst->U8(env_data::kPan), 192);
  EXPECT_EQ(inst->U16(env_data::kProgram), 0x8000);
  EXPECT_EQ(inst->U16(env_data::kControllerSlots), 100 * 256);
  EXPECT_EQ(inst->U8(env_data::kParameterPart), 0x80 | 138);  // an extension part
  EXPECT_EQ(Obj(Make(kEnvPhysicalInput))->U8(env_data::kPhysicalInputPort), 32);
  const CInstCommon* delay = Obj(Make(kEnvDelayLine));
  EXPECT_EQ(delay->S32(env_data::kDelayTicks), 480);
  const CInstCommon* gm = Obj(Make(kEnvGMMixer));
  EXPECT_EQ(gm->U8(env_data::kGMControllerRow3), 74);
  EXPECT_EQ(gm->U8(env_data::kGMVolume + 15), 100);
  const CInstCommon* click = Obj(Make(kEnvMidiClick));
  EXPECT_EQ(click->U8(env_data::kClickDefinition1 + 7), 0x99);
  EXPECT_EQ(click->U8(env_data::kClickDefinition2 + 12), 88);
  EXPECT_NE(click->U8(env_data::kClickDefinition3) & 0x80, 0);  // switched off
}

TEST_F(EnvObjects, FaderStyles) {
  song_->SetWord(song_header::kFixedTempo, 1200000);
  NewFaderOfStyle(98);
  NewFaderOfStyle(91);
  NewFaderOfStyle(14);
  std::vector<const CInstCommon*> faders;
  for (std::int32_t r = 64; r < Slots() * 4; r += 4)
    if (Obj(r)->Type() == kEnvFader) faders.push_back(Obj(r));
  ASSERT_EQ(faders.size(), 3u);
  EXPECT_EQ(faders[0]->S16(env_data::kFaderValue), 70);
  EXPECT_STREQ(faders[0]->NameText(), "Tempo");
  EXPECT_EQ(faders[0]->U8(env_data::kFaderOutput + 7), 0x70);
  EXPECT_EQ(faders[1]->U8(env_data::kFaderStyle), 8);
  EXPECT_EQ(faders[1]->U8(env_data::kFaderMaximum), 0);
  EXPECT_STREQ(faders[1]->NameText(), "Bang 2nd Fader");
  EXPECT_EQ(faders[2]->U8(env_data::kFaderStyle), 14);
  EXPECT_EQ(faders[2]->S16(env_data::kFaderValue), 0);
  // Style 14 is 32 x 26; the type table is back to style 0 afterwards.
  EXPECT_EQ(faders[2]->S16(env_offset::kFrameWidth), 32);
  EXPECT_EQ(faders[2]->S16(env_offset::kFrameHeight), 26);
  EXPECT_EQ(Env().Types[kEnvFader].frame_height, 82);
  // A slower song gives the same start value.
  song_->SetWord(song_header::kFixedTempo, 400000);
  NewFaderOfStyle(98);
  const CInstCommon* slow = Obj(Slots() * 4 - 4);
  ASSERT_EQ(slow->Type(), kEnvFader);
  EXPECT_EQ(slow->S16(env_data::kFaderValue), 70);
}

class EnvObjectNames : public EnvFixture {
 protected:
  // A context instrument with one cable to an object of the given name.
  std::string ContextName(const char* target_name, std::int8_t channel) {
    const std::int32_t target = Make(kEnvMonitor);
    std::memset(Obj(target)->NameField() + 1, 0, kEnvNameTextMax);
    std::memcpy(Obj(target)->NameField() + 1, target_name, std::strlen(target_name));
    const std::int32_t inst = Make(kEnvInstrument, target);
    std::strcpy(Obj(inst)->NameField() + 1, "@ (=Context Name)");
    Obj(inst)->SetS8(env_data::kChannel, channel);
    return GetEnvObjectName(Obj(inst));
  }
};

TEST_F(EnvObjectNames, ContextNamesCarryTheChannel) {
  EXPECT_EQ(ContextName("Bass*", 1), " Bass  2");
  EXPECT_EQ(ContextName("Bass", 11), " Bass 12");
  EXPECT_EQ(ContextName("Bass*", -1), " Bass*");
  const std::string long_name(31, 'x');
  const std::string named = ContextName(long_name.c_str(), 4);
  EXPECT_EQ(named.size(), 32u);
  EXPECT_EQ(named.substr(0, 29), " " + std::string(28, 'x'));
}

TEST_F(EnvObjectNames, OwnNamesStay) {
  const std::int32_t plain = Make(kEnvInstrument);
  std::strcpy(Obj(plain)->NameField() + 1, "Bass*");
  Obj(plain)->SetS8(env_data::kChannel, 3);
  EXPECT_STREQ(GetEnvObjectName(Obj(plain)), " Bass*");
  const std::int32_t lonely = Make(kEnvInstrument);
  std::strcpy(Obj(lonely)->NameField() + 1, "@");
  EXPECT_STREQ(GetEnvObjectName(Obj(lonely)), " @");
  // An alias whose target was deleted shows its own name.
  const std::int32_t target = Make(kEnvFader);
  const std::int32_t alias = Make(kEnvAlias);
  Obj(alias)->SetS16(env_data::kAliasTarget, static_cast<std::int16_t>(target));
  Obj(alias)->SetU8(env_data::kAliasOptions, 1);
  EXPECT_STREQ(GetEnvObjectName(Obj(alias)), " (Fader)");
  seqdelete(kEnvObjectTable, target);
  EXPECT_STREQ(GetEnvObjectName(Obj(alias)), " (Alias)");
  // Two names can be held at once.
  const std::int32_t t2 = Make(kEnvMonitor);
  std::strcpy(Obj(t2)->NameField() + 1, "Two");
  const std::int32_t i1 = Make(kEnvInstrument, t2);
  const std::int32_t i2 = Make(kEnvInstrument, t2);
  std::strcpy(Obj(i1)->NameField() + 1, "@");
  std::strcpy(Obj(i2)->NameField() + 1, "@");
  Obj(i2)->SetS8(env_data::kChannel, 5);
  const char* n1 = GetEnvObjectName(Obj(i1));
  const char* n2 = GetEnvObjectName(Obj(i2));
  EXPECT_STREQ(n1, " Two  1");
  EXPECT_STREQ(n2, " Two  6");
}

std::int32_t CountStrips(CInstCommon* /*object*/, void* context) {
  ++*static_cast<int*>(context);
  return 10;
}

TEST_F(EnvObjects, ForEachVisitsChannelStripsAndWritesReferences) {
  const std::int32_t a = Make(kEnvInstrument);
  int calls = 0;
  EXPECT_EQ(ForEachEnvObject(&CountStrips, &calls), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Obj(a)->S32(env_offset::kOwnRef), a);
  const std::int32_t s1 = Make(kEnvChannelStrip);
  Make(kEnvChannelStrip);
  EXPECT_EQ(ForEachEnvObject(&CountStrips, &calls), 20);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Obj(s1)->S32(env_offset::kOwnRef), s1);
}

TEST_F(EnvObjects, SortedListsFollowTheCompareFunction) {
  const char* names[] = {"Delta", "Alpha", "Charlie", "Bravo"};
  std::vector<std::int32_t> refs;
  for (const char* n : names) {
    const std::int32_t r = Make(kEnvInstrument);
    std::strcpy(Obj(r)->NameField() + 1, n);
    refs.push_back(r);
  }
  const int kLink = 40;  // a spare header word
  auto by_name = [](std::uint8_t* a, std::uint8_t* b) {
    return std::strcmp(reinterpret_cast<char*>(a + env_offset::kNameText),
                       reinterpret_cast<char*>(b + env_offset::kNameText));
  };
  auto walk = [&] {
    std::vector<std::string> out;
    for (std::int32_t r = Env().SortHead; r >= 0 && r != 0xFFFF;
         r = base::LoadBE16(Obj(r)->At(kLink)))
      out.push_back(Name(r));
    return out;
  };
  SortGruppe(kEnvObjectTable, by_name, kLink);
  EXPECT_EQ(Env().SortCount, 4);
  EXPECT_EQ(walk(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
  SortGruppeWithFirst(kEnvObjectTable, by_name, kLink, refs[2]);
  EXPECT_EQ(walk(), (std::vector<std::string>{"Charlie", "Alpha", "Bravo", "Delta"}));
  // Objects left out of lists are not listed.
  for (std::int32_t r : refs) Obj(r)->SetU8(env_offset::kFlags, Obj(r)->Flags() | kEnvFlagUnlisted);
  SortGruppe(kEnvObjectTable, by_name, kLink);
  EXPECT_EQ(Env().SortHead, -1);
  EXPECT_EQ(Env().SortCount, 0);
}

TEST_F(EnvObjects, NewObjectCommandAndChannelStripAvailability) {
  std::string reason;
  EXPECT_EQ(NewEnvObjectCommand(0x100 | kEnvChannelStrip), 1);
  song_->SetByte(383, 0x20);
  EXPECT_EQ(NewEnvObjectCommand(0x100 | kEnvChannelStrip), 0);
  EXPECT_EQ(NewEnvObjectCommand(0x100 | kEnvFader), 1);
  NewEnvObjectCommand(0x1000 | kEnvChannelStrip, &reason);
  EXPECT_EQ(reason, kChannelStripUnavailableText);
  EXPECT_EQ(NewChannelStripCommand(0x100 | 64), 1);
  EXPECT_EQ(NewChannelStripCommand(0x100 | 65), 0);
  // New objects go to a free place: the second one beside the first.
  const std::int32_t a = NewEnvObjectCommand(kEnvInstrument);
  const std::int32_t b = NewEnvObjectCommand(kEnvInstrument);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(Obj(a)->S16(env_offset::kFrameTop), Obj(b)->S16(env_offset::kFrameTop));
  EXPECT_EQ(Obj(b)->S16(env_offset::kFrameLeft) - Obj(a)->S16(env_offset::kFrameLeft), 56);
}

}  // namespace
}  // namespace pdx::testing
