// Engine documents and their projects: new, read, activate, close, the
// front order, the memory budget, change marks, the save size and
// switching projects by name.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <map>

#include "base/engine_idle.h"
#include "base/host_application.h"
#include "engine/core/project_fixture.h"
#include "foundation/notification_center.h"

namespace pdx::testing {
namespace {

class ProjectLifecycleTest : public ProjectFixture {
 protected:
  std::vector<DocStruct*> Documents() {
    std::vector<DocStruct*> out;
    for (DocStruct* d = EngineDocumentList(); d != nullptr; d = d->next) out.push_back(d);
    return out;
  }
  // Sets the used end of a document's song so that its true size is `size`.
  static void SetTrueSize(DocStruct* document, std::int32_t size) {
    CSong* song = document->songMemory->get();
    song->SetWord(song_header::kUsedEnd, song->Word(song_header::kRelocationBase) +
                                             static_cast<std::uint32_t>(size - 100));
  }
};

// A host document that records what the engine tells it.
struct RecordingHost {
  HostDocument host;
  std::vector<int> marks;
  int saved = 0;
  int shown = 0;
  RecordingHost() {
    host.changeMarkSet = [this](std::uint8_t value) { marks.push_back(value); };
    host.documentSaved = [this] { ++saved; };
    host.showWindows = [this] { ++shown; };
  }
};

TEST_F(ProjectLifecycleTest, NewDocumentGetsANewSongAndComesToTheFront) {
  RecordingHost recorder;
  DocStruct* document = NewDocument("Song", &recorder.host);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(EngineDocumentList(), document);
  EXPECT_EQ(CurrentEngineDocument(), document);
  EXPECT_EQ(document->active, 1);
  EXPECT_EQ(document->frontOrder, 0);
  CSong* song = document->songMemory->get();
  ASSERT_NE(song, nullptr);
  EXPECT_TRUE(IsValidSong(song));
  EXPECT_EQ(CurrentSong(), song);
  EXPECT_EQ(FrontSong(), song);
  EXPECT_EQ(Engine().LastFrontDocument, document);
  EXPECT_EQ(song->Byte(song_data::kLoadFlags48) & 1, 1);
  // The memory budget gave the song its share beyond its true size.
  EXPECT_EQ(document->songMemory->size(),
            static_cast<std::size_t>(GetTrueSongSize(document) + kDocumentSpareRoom + 10'000'000 +
                                     GetTrueSongSize(document)));
  // A new document has no changes.
  EXPECT_EQ(recorder.marks, std::vector<int>{0});
  EXPECT_FALSE(SongHasUnsavedChanges(document));
  EXPECT_TRUE(responder_.panels().empty());
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
}

TEST_F(ProjectLifecycleTest, NewProjectWithoutMemoryFails) {
  Engine().SongMemoryLimit = kNewProjectMemory - 1;
  DocStruct* document = nullptr;
  EXPECT_EQ(NewEngineDocument(nullptr, &document), kNotEnoughMemoryStatus);
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(EngineDocumentList(), nullptr);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Not enough memory for a new project"});
}

TEST_F(ProjectLifecycleTest, ReadDocumentTakesOverItsSongData) {
  DocStruct* original = DocumentWithRegions();
  const std::vector<std::uint8_t> data = Save(original);
  DestroyEngineDocument(original);

  std::vector<std::string> calls;
  Engine().Hooks.Project.MakeUndoStep = [&](std::int32_t type, std::int32_t) {
    calls.push_back("undo " + std::to_string(type));
  };
  std::int32_t status = -1;
  DocStruct* document = OpenDocument(data, "Read", &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(calls.front(), "undo 1");
  EXPECT_EQ(document->active, 1);
  EXPECT_EQ(document->songLoaded, 1);
  EXPECT_EQ(GetEngineDocumentName(document), "Read");
  EXPECT_EQ(CurrentSong(), document->songMemory->get());
  EXPECT_EQ(FrontSong(), document->songMemory->get());
  EXPECT_EQ(CurrentSong()->Byte(song_data::kHostFlags182) & 0x49, 0x49);
  EXPECT_TRUE(CurrentSong()->GetSeqOrNull(seq_a_) != nullptr);
}

struct ReadFailureCase {
  const char* name;
  std::vector<std::uint8_t> data;
  std::size_t memory_limit;
  std::vector<std::string> answers;
  std::int32_t status;
  std::vector<std::string> alerts;
};
// Test names stay readable in the test listing.
void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

class ProjectReadFailureTest : public ProjectLifecycleTest,
                               public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ProjectReadFailureTest, FailedReadFreesTheSongMemory) {
  const ReadFailureCase& c = GetParam();
  Engine().SongMemoryLimit = c.memory_limit;
  for (const std::string& answer : c.answers) Answer(answer);
  std::int32_t status = 0;
  EXPECT_EQ(OpenDocument(c.data, "Bad", &status), nullptr);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(AlertMessages(), c.alerts);
  EXPECT_EQ(EngineDocumentList(), nullptr);
  EXPECT_EQ(CurrentEngineDocument(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProjectReadFailureTest,
    ::testing::Values(
        ReadFailureCase{"ThreeBytes", {1, 2, 3}, 0, {}, kUnusableFileStatus, {"Read error!"}},
        ReadFailureCase{"NoData", {}, 0, {}, kUnusableFileStatus, {"Read error!"}},
        ReadFailureCase{"MemoryShortCancel",
                        std::vector<std::uint8_t>(5000, 0),
                        100'000,
                        {"Cancel"},
                        kNotEnoughMemoryStatus,
                        {"Warning! Memory is short!"}},
        ReadFailureCase{"MemoryShortRetryThenCancel",
                        std::vector<std::uint8_t>(5000, 0),
                        100'000,
                        {"Retry", "Cancel"},
                        kNotEnoughMemoryStatus,
                        {"Warning! Memory is short!", "Warning! Memory is short!"}}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ProjectLifecycleTest, OlderSongFormatIsRefusedByTheImportCheckAndReadOn) {
  std::vector<std::uint8_t> data(5000, 0);
  base::StoreBE16(data.data(), 15262);
  std::int32_t status = -1;
  DocStruct* document = OpenDocument(data, "Old", &status);
  // The import check's refusal is not examined: the data are read on and
  // refused as no project, which leaves a new song.
  EXPECT_EQ(status, 0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(
      AlertMessages(),
      (std::vector<std::string>{"Can\u2019t import Scorvel SL songs into Pendralux.",
                                "Damaged project or not a Pendralux project! Search for fragments?",
                                "Read Error!"}));
  EXPECT_TRUE(IsValidSong(document->songMemory->get()));
}

TEST_F(ProjectLifecycleTest, StandardMidiFileIsImportedBeforeTheSizeCheck) {
  // The import replaces the memory by a song of its own (here: a new song's data).
  DocStruct* source = NewDocument("Source");
  const std::vector<std::uint8_t> imported = Save(source);
  DestroyEngineDocument(source);
  int imports = 0;
  Engine().Hooks.Project.ImportMidiFileIfAny = [&](DocStruct* document) {
    if (std::memcmp(document->songMemory->data(), "MThd", 4) != 0) return 0;
    ++imports;
    auto memory = std::make_unique<SongMemory>();
    memory->Resize(imported.size() + kReadProjectExtraRoom);
    std::memcpy(memory->data(), imported.data(), imported.size());
    document->songMemory = std::move(memory);
    return 1;
  };
  const std::vector<std::uint8_t> midi{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  std::int32_t status = -1;
  DocStruct* document = OpenDocument(midi, "Imported", &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(imports, 1);
  EXPECT_TRUE(IsValidSong(document->songMemory->get()));
  EXPECT_TRUE(responder_.panels().empty());
}

TEST_F(ProjectLifecycleTest, DocumentsAreActivatedAsTheyAreSelected) {
  DocStruct* one = NewDocument("one");
  DocStruct* two = NewDocument("two");
  EXPECT_EQ(CurrentSong(), two->songMemory->get());
  SelectEngineDocument(one);
  EXPECT_EQ(CurrentSong(), one->songMemory->get());
  EXPECT_EQ(Engine().RetryDocument, nullptr);

  // A song whose identification word is damaged cannot be activated; the
  // document is remembered and tried again on its next selection.
  CSong* song_two = two->songMemory->get();
  song_two->SetWord(song_header::kIdent, 0);
  SelectEngineDocument(two);
  EXPECT_EQ(CurrentSong(), nullptr);
  EXPECT_EQ(Engine().RetryDocument, two);
  song_two->SetWord(song_header::kIdent, kSongIdent);
  SelectEngineDocument(two);
  EXPECT_EQ(CurrentSong(), song_two);
  EXPECT_EQ(Engine().RetryDocument, nullptr);

  // Old-format songs are activated without the relocation and its refreshes.
  std::vector<std::uint32_t> encodings;
  Engine().Hooks.Project.SetEngineTextEncoding = [&](std::uint32_t e) { encodings.push_back(e); };
  song_two->SetWord(song_data::kTextEncoding, 0x08000100);
  SelectEngineDocument(one);
  SelectEngineDocument(two);
  one->songMemory->get()->SetHalf(song_data::kFormatVersion, 1399);
  SelectEngineDocument(one);
  // one (encoding 0), two, and nothing for the old-format song.
  EXPECT_EQ(encodings, (std::vector<std::uint32_t>{0, 0x08000100}));
  one->songMemory->get()->SetHalf(song_data::kFormatVersion, 1424);
}

TEST_F(ProjectLifecycleTest, CloseTearsTheSongDownAndQueuesTheBudget) {
  DocStruct* keep = NewDocument("keep");
  DocStruct* closing = NewDocument("closing");
  CSong* song = closing->songMemory->get();
  EXPECT_EQ(FrontSong(), song);
  const int waiting = WaitingDeferredCalls();
  CloseEngineDocument(closing);
  EXPECT_EQ(Documents(), std::vector<DocStruct*>{keep});
  EXPECT_EQ(FrontSong(), nullptr);
  EXPECT_EQ(CurrentSong(), nullptr);
  EXPECT_EQ(CurrentEngineDocument(), nullptr);
  EXPECT_EQ(WaitingDeferredCalls(), waiting + 1);
  // The queued budget runs in the idle pass with the remaining document.
  SelectEngineDocument(keep);
  RunOneDeferredCall();
  EXPECT_EQ(FrontSong(), keep->songMemory->get());

  // Closing without a valid song only forgets the current song.
  SetCurrentSong(nullptr);
  EXPECT_EQ(CloseProject(0), 1);
}

TEST_F(ProjectLifecycleTest, BudgetDropsTheBudgetCallsStillQueued) {
  NewDocument("only");
  int refreshes = 0;
  Engine().Hooks.Project.RefreshSongEngineState = [&] { ++refreshes; };
  PostAdjustSongMemory();
  PostAdjustSongMemory();
  AdjustSongMemory();
  EXPECT_EQ(refreshes, 1);
  // The two queued calls keep their places but do nothing when the idle pass reaches them.
  RunOneDeferredCall();
  RunOneDeferredCall();
  EXPECT_EQ(refreshes, 1);
  PostAdjustSongMemory();
  RunOneDeferredCall();
  EXPECT_EQ(refreshes, 2);
}

TEST_F(ProjectLifecycleTest, FrontPositionsFollowTheDocumentBroughtToTheFront) {
  DocStruct* a = NewDocument("a");
  DocStruct* b = NewDocument("b");
  DocStruct* c = NewDocument("c");
  // List order is newest first: c, b, a.
  ASSERT_EQ(Documents(), (std::vector<DocStruct*>{c, b, a}));
  c->frontOrder = 0;
  b->frontOrder = 1;
  a->frontOrder = 2;
  BringDocumentToFront(a);
  EXPECT_EQ((std::vector<int>{c->frontOrder, b->frontOrder, a->frontOrder}),
            (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(FrontSong(), a->songMemory->get());
  EXPECT_EQ(CurrentEngineDocument(), a);

  // The front document again: nothing moves.
  c->frontOrder = 2;
  BringDocumentToFront(a);
  EXPECT_EQ((std::vector<int>{c->frontOrder, b->frontOrder, a->frontOrder}),
            (std::vector<int>{2, 2, 0}));

  // With no document at 0 besides the new front one, the old second keeps 1.
  c->frontOrder = 2;
  b->frontOrder = 1;
  a->frontOrder = 2;
  BringDocumentToFront(c);
  EXPECT_EQ((std::vector<int>{c->frontOrder, b->frontOrder, a->frontOrder}),
            (std::vector<int>{0, 1, 2}));
}

TEST_F(ProjectLifecycleTest, FrontChangeIsAnnouncedToTheApplication) {
  DocStruct* a = NewDocument("a");
  DocStruct* b = NewDocument("b");
  int host_document = 0;
  int controller = 0;
  HostApp().currentDocument = &host_document;
  HostApp().sharedDocumentController = &controller;
  std::vector<foundation::Notification> posted;
  auto& center = foundation::NotificationCenter::Default();
  const foundation::ObserverToken token =
      center.AddObserver(kCurrentDocumentDidChangeNotification, nullptr,
                         [&](const foundation::Notification& n) { posted.push_back(n); });
  int preview_updates = 0;
  Engine().Hooks.Project.UpdatePreviewVolume = [&] { ++preview_updates; };

  BringDocumentToFront(a);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].object, &controller);
  const foundation::Value* doc = posted[0].user_info.count("CVrSongDocument") != 0
                                     ? &posted[0].user_info.at("CVrSongDocument")
                                     : nullptr;
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->as_uint(), reinterpret_cast<std::uintptr_t>(&host_document));
  EXPECT_EQ(preview_updates, 1);

  // While the application opens a document, nothing is announced.
  HostApp().trameloAppManager.openDocumentIsInProgress = true;
  BringDocumentToFront(b);
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(preview_updates, 1);
  EXPECT_EQ(FrontSong(), b->songMemory->get());

  // A busy window toolkit leaves the songs alone.
  HostApp().trameloAppManager.openDocumentIsInProgress = false;
  Engine().Hooks.Project.ToolkitBusy = [] { return true; };
  BringDocumentToFront(a);
  EXPECT_EQ(FrontSong(), b->songMemory->get());
  EXPECT_EQ(posted.size(), 2u);
  center.RemoveObserver(token);
}

struct BudgetCase {
  const char* name;
  std::vector<std::int32_t> true_sizes;  // newest first; 0: a song that is not valid
  std::int32_t request;
  std::vector<std::size_t> sizes;  // expected memory sizes, newest first
};
// Test names stay readable in the test listing.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class ProjectBudgetTest : public ProjectLifecycleTest,
                          public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(ProjectBudgetTest, MemoryIsSharedOverTheDocuments) {
  const BudgetCase& c = GetParam();
  std::vector<DocStruct*> documents(c.true_sizes.size());
  for (std::size_t i = c.true_sizes.size(); i-- > 0;) documents[i] = NewDocument();
  ASSERT_EQ(Documents(), documents);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (c.true_sizes[i] == 0) {
      documents[i]->songMemory->get()->SetWord(song_header::kIdent, kSongIdentTornDown);
    } else {
      SetTrueSize(documents[i], c.true_sizes[i]);
    }
  }
  const std::vector<std::size_t> before = [&] {
    std::vector<std::size_t> out;
    for (DocStruct* d : documents) out.push_back(d->songMemory->size());
    return out;
  }();
  SelectEngineDocument(documents.front());
  AdjustSongMemoryFor(c.request);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::size_t expected = c.true_sizes[i] == 0 ? before[i] + c.sizes[i] : c.sizes[i];
    EXPECT_EQ(documents[i]->songMemory->size(), expected) << i;
  }
  EXPECT_EQ(Engine().SongMemoryRequest, 0);
  EXPECT_EQ(CurrentEngineDocument(), documents.front());
  for (DocStruct* d : documents) {
    if (d->songMemory->get()->HasValidIdent()) {
      CSong* song = d->songMemory->get();
      EXPECT_EQ(song->CapacityEnd(), song->Area() + d->songMemory->size() - kAllocationTail);
    } else {
      d->songMemory->get()->SetWord(song_header::kIdent, kSongIdent);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budget, ProjectBudgetTest,
    ::testing::Values(
        // budget 14,000,000 over two: 3,006,000 and 1,006,000 each grow by 7,000,000.
        BudgetCase{"TwoDocuments", {3'000'000, 1'000'000}, 0, {10'006'000, 8'006'000}},
        // 25,000,000 is cut to 20,971,520: a share of 2,097,152 each.
        BudgetCase{"TenDocumentsAtTheCap", std::vector<std::int32_t>(10, 1'500'000), 0,
                   std::vector<std::size_t>(10, 1'506'000 + 2'097'152)},
        // A request above the share is the current document's room.
        BudgetCase{"RoomRequest", {1'000'000, 1'000'000}, 15'000'000, {16'006'000, 7'006'000}},
        // Request 1 adds the large room; a bad song is not shrunk first.
        BudgetCase{"LargeRoomForABadSong", {0}, 1, {16'963'200}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectLifecycleTest, ChangeMarksReachTheHostDocument) {
  RecordingHost recorder;
  DocStruct* document = NewDocument("Song", &recorder.host);
  CSong* song = document->songMemory->get();
  recorder.marks.clear();

  MarkSongChanged(song);
  MarkCurrentSongChanged();
  EXPECT_EQ(recorder.marks, std::vector<int>{1});
  EXPECT_EQ(document->changed, 1);
  EXPECT_EQ(song->Byte(song_data::kSongChangeFlags), 3);
  EXPECT_EQ(Engine().SongChangedSignal, 1u);
  EXPECT_TRUE(SongHasUnsavedChanges(document));

  Save(document);
  EXPECT_EQ(song->Byte(song_data::kSongChangeFlags), kSongChangedSinceLoad);
  EXPECT_EQ(recorder.saved, 1);
  EXPECT_FALSE(SongHasUnsavedChanges(document));

  MarkSongChanged(song);
  EXPECT_EQ(recorder.marks, (std::vector<int>{1, 1}));
  EXPECT_EQ(song->Byte(song_data::kSongChangeFlags), 3);

  // A song that belongs to no document is never marked.
  auto stray = CSong::Allocate(CSong::kMinAllocation);
  stray->SetWord(song_header::kIdent, kSongIdent);
  MarkSongChanged(stray.get());
  EXPECT_EQ(stray->Byte(song_data::kSongChangeFlags), 0);
}

struct SaveSizeCase {
  std::int32_t used_end;    // bytes behind the area start
  std::int32_t rec_vector;  // bytes behind the area start
  std::int32_t size;
  const char* log;
};
// Test names stay readable in the test listing.
void PrintTo(const SaveSizeCase& c, std::ostream* os) { *os << "used_end " << c.used_end; }

class SongSaveSizeTest : public ProjectLifecycleTest,
                         public ::testing::WithParamInterface<SaveSizeCase> {};

TEST_P(SongSaveSizeTest, SaveSizeCoversTheRecordingVector) {
  const SaveSizeCase& c = GetParam();
  DocStruct* document = NewDocument();
  CSong* song = document->songMemory->get();
  const std::uint32_t used = song->Word(song_header::kUsedEnd);
  const std::uint32_t rec = song->BoundaryWord(35);
  song->SetWord(song_header::kUsedEnd, kAreaBase + static_cast<std::uint32_t>(c.used_end));
  song->SetBoundaryWord(35, kAreaBase + static_cast<std::uint32_t>(c.rec_vector));
  log_->Clear();
  EXPECT_EQ(GetSongSaveSize(), c.size);
  if (c.log != nullptr) {
    EXPECT_TRUE(log_->Contains(c.log));
  } else {
    EXPECT_TRUE(log_->Lines().empty());
  }
  song->SetWord(song_header::kUsedEnd, used);
  song->SetBoundaryWord(35, rec);
}

INSTANTIATE_TEST_SUITE_P(SaveSize, SongSaveSizeTest,
                         ::testing::Values(SaveSizeCase{200, 3000, 3914, kMissingDataAddedLog},
                                           SaveSizeCase{3760, 2946, 0, kCouldNotSaveLog},
                                           SaveSizeCase{3761, 2946, 3861, nullptr},
                                           SaveSizeCase{9000, 5000, 9100, nullptr}));

TEST_F(ProjectLifecycleTest, TrueSizeIgnoresAnIllegalSong) {
  DocStruct* document = NewDocument();
  SetTrueSize(document, 123456);
  EXPECT_EQ(GetTrueSongSize(document), 123456);
  EXPECT_EQ(GetTrueSongSize(nullptr), 0);
  document->songMemory->get()->SetWord(song_header::kIdent, 0x12345678);
  EXPECT_EQ(GetTrueSongSize(document), 0);
  EXPECT_TRUE(log_->Contains(kIllegalProjectLog));
  document->songMemory->get()->SetWord(song_header::kIdent, kSongIdent);
}

TEST_F(ProjectLifecycleTest, ProjectsAreSelectedByTheirNamesInOrder) {
  std::map<std::string, RecordingHost> hosts;
  DocStruct* b = NewDocument("b", &hosts["b"].host);
  DocStruct* a = NewDocument("a", &hosts["a"].host);
  DocStruct* c = NewDocument("C", &hosts["C"].host);
  b->fileSpec = MakeDocFileSpec("b");
  a->fileSpec = MakeDocFileSpec("a");
  c->fileSpec = MakeDocFileSpec("C");
  EXPECT_EQ(GetDocumentNameIndex(a), 0);
  EXPECT_EQ(GetDocumentNameIndex(b), 1);
  EXPECT_EQ(GetDocumentNameIndex(c), 2);  // case does not count
  EXPECT_EQ(GetDocumentNameIndex(nullptr), 0);

  SelectEngineDocument(a);
  EXPECT_EQ(SelectProjectCommand(23), 0);  // "Select Project 3"
  EXPECT_EQ(hosts["C"].shown, 1);
  SelectProjectCommand(1);  // next of "a"
  EXPECT_EQ(hosts["b"].shown, 1);
  SelectProjectCommand(0);   // previous of "a": none
  SelectProjectCommand(21);  // "Select Project 1" is the current document
  SelectProjectCommand(5);   // no command
  EXPECT_EQ(hosts["a"].shown, 0);
  EXPECT_EQ(hosts["b"].shown, 1);
  EXPECT_EQ(hosts["C"].shown, 1);
}

TEST_F(ProjectLifecycleTest, ForEachSongVisitsEveryDocumentAndStopsAtANegativeResult) {
  DocStruct* one = NewDocument("one");
  DocStruct* two = NewDocument("two");
  DocStruct* three = NewDocument("three");
  SelectEngineDocument(two);
  std::vector<CSong*> seen;
  std::int32_t each = 20000;
  const std::int16_t sum = ForEachSong(
      [&](void* argument) {
        seen.push_back(CurrentSong());
        return *static_cast<std::int32_t*>(argument);
      },
      &each);
  EXPECT_EQ(seen, (std::vector<CSong*>{three->songMemory->get(), two->songMemory->get(),
                                       one->songMemory->get()}));
  EXPECT_EQ(sum, static_cast<std::int16_t>(60000));
  EXPECT_EQ(CurrentEngineDocument(), two);

  seen.clear();
  std::int32_t calls = 0;
  EXPECT_EQ(ForEachSong(
                [&](void*) {
                  ++calls;
                  return calls == 2 ? -1 : 7;
                },
                nullptr),
            7);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(CurrentEngineDocument(), two);
}

}  // namespace
}  // namespace pdx::testing
