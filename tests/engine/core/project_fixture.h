// A fresh engine with engine documents for the song-data, project and
// repair tests: scripted alerts, recorded tick waits, captured log lines,
// and helpers that build songs with sequences, tracks and region launches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "core/engine_documents.h"
#include "core/project_lifecycle.h"
#include "core/song_data_stream.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"
#include "song/track_list.h"

namespace pdx::testing {

// A MIDI region launch (five parts) of a sequence at a position.
inline std::vector<CEv> MidiLaunch(std::int32_t seq_ref, std::int32_t tick = 38400) {
  std::vector<CEv> parts(kMidiLaunchTemplate.begin(), kMidiLaunchTemplate.end());
  parts[0].SetPosition(MakeClock(tick, 0));
  parts[0].SetLaunchSeq(seq_ref);
  return parts;
}

// Appends parts in front of the end event of a sequence of the current song.
inline CEv* AppendParts(std::int32_t seq_ref, const std::vector<CEv>& parts) {
  CSong* song = CurrentSong();
  CEv* end = song->FindEndEvent(GetSeqEvents(song->GetSeq(seq_ref)));
  if (end == nullptr) return nullptr;
  std::uint8_t* at = end->bytes;
  if (InsertRawEvents(at, static_cast<std::int32_t>(parts.size())) != 0) return nullptr;
  auto* first = reinterpret_cast<CEv*>(at);
  for (std::size_t i = 0; i < parts.size(); ++i) first[i] = parts[i];
  return first;
}

// The main events of a sequence (status bytes), up to its end event.
inline std::vector<std::uint8_t> Statuses(std::int32_t seq_ref) {
  std::vector<std::uint8_t> out;
  CSong* song = CurrentSong();
  CEv* end = song->FindEndEvent(GetSeqEvents(song->GetSeq(seq_ref)));
  for (CEv* ev = GetSeqEvents(song->GetSeq(seq_ref)); end != nullptr && ev < end; ++ev) {
    if (!ev->IsExt()) out.push_back(ev->GetStatus());
  }
  return out;
}

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    responder_scope_.emplace(responder_);
    log_.emplace();
    Engine().Hooks.Project.WaitTicks = [this](std::uint32_t ticks) { waits_.push_back(ticks); };
    // A new song starts at 120 beats per minute (the transport defaults).
    Engine().Hooks.NewSongTransportDefaults = [] {
      CurrentSong()->SetWord(song_header::kFixedTempo, 1200000);
    };
  }
  void TearDown() override {
    DestroyAllEngineDocuments();
    responder_scope_.reset();
    log_.reset();
    ResetEngineState();
  }

  // A new document with a new song; fails the test when it cannot be made.
  DocStruct* NewDocument(const char* name = "Song", HostDocument* host = nullptr) {
    DocStruct* document = nullptr;
    EXPECT_EQ(NewEngineDocument(host, &document), 0);
    if (document != nullptr) document->fileSpec = MakeDocFileSpec(name);
    return document;
  }
  // A document read from song data (null when reading failed; status in *status).
  DocStruct* OpenDocument(std::span<const std::uint8_t> data, const char* name = "Song",
                          std::int32_t* status = nullptr, HostDocument* host = nullptr) {
    DocStruct* document = nullptr;
    const std::int32_t result =
        OpenEngineDocumentWithData(MakeDocFileSpec(name), data, host, &document);
    if (status != nullptr) *status = result;
    return document;
  }
  std::vector<std::uint8_t> Save(DocStruct* document) { return CopyEngineDocumentData(document); }

  // A document whose root folder launches two new sequences, one of them
  // with a note; the song is current. Returns the document.
  DocStruct* DocumentWithRegions(const char* name = "Song") {
    DocStruct* document = NewDocument(name);
    SelectEngineDocument(document);
    seq_a_ = CreateSequenceRef();
    seq_b_ = CreateSequenceRef();
    CEv note[2];
    note[0].InitNoteEvent();
    note[0].SetPosition(MakeClock(38400, 0));
    AppendParts(seq_a_, {note[0], note[1]});
    CurrentSong()->GetSeq(seq_a_)->SetName("Region A");
    AppendParts(kRootFolderRef, MidiLaunch(seq_a_, 38400));
    AppendParts(kRootFolderRef, MidiLaunch(seq_b_, 42240));
    InsertTrackRecord(kRootFolderRef, -1, 0);
    return document;
  }

  // The message lines of the alerts shown so far.
  std::vector<std::string> AlertMessages() const {
    std::vector<std::string> out;
    for (const AlertPanel& p : responder_.panels()) out.push_back(p.message_text);
    return out;
  }
  bool AlertShown(std::string_view message) const {
    for (const AlertPanel& p : responder_.panels()) {
      if (p.message_text == message) return true;
    }
    return false;
  }
  void Answer(const std::string& title) {
    responder_.Queue(ScriptedAlertResponder::Answer::Press(title));
  }

  ScriptedAlertResponder responder_;
  std::optional<ScopedAlertResponder> responder_scope_;
  std::optional<base::SystemLogCapture> log_;
  std::vector<std::uint32_t> waits_;
  std::int32_t seq_a_ = -1;
  std::int32_t seq_b_ = -1;
};

}  // namespace pdx::testing
