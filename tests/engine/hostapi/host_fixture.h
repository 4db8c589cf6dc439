// A fresh engine for the host-interface tests: scripted alerts, captured
// log lines, and document handles that are released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "core/engine_documents.h"
#include "hostapi/host_frame.h"
#include "song/song.h"

namespace pdx::testing {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    responder_scope_.emplace(responder_);
    log_.emplace();
    // A new song starts at 120 beats per minute (the transport defaults).
    Engine().Hooks.NewSongTransportDefaults = [] {
      Engine().CurrentSong->SetWord(song_header::kFixedTempo, 1200000);
    };
  }
  void TearDown() override {
    for (VRDOCUMENT* h : handles_) {
      CloseDocumentHandle(h);
      ReleaseDocumentHandle(h);
    }
    DestroyAllEngineDocuments();
    responder_scope_.reset();
    log_.reset();
    ResetEngineState();
  }

  VRDOCUMENT* NewHandle() {
    VRDOCUMENT* h = CreateDocumentHandle();
    EXPECT_NE(h, nullptr);
    handles_.push_back(h);
    return h;
  }
  // Closes and releases a handle before the test ends.
  void Release(VRDOCUMENT* h) {
    std::erase(handles_, h);
    CloseDocumentHandle(h);
    ReleaseDocumentHandle(h);
  }
  // A handle with a new song.
  VRDOCUMENT* NewSongHandle() {
    VRDOCUMENT* h = NewHandle();
    DocStruct* document = nullptr;
    EXPECT_EQ(NewEngineDocument(nullptr, &document), 0);
    h->engineDocument = document;
    return h;
  }
  // A path in the test's scratch folder (its folder exists).
  static std::string ScratchPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("PDX_TEST_HOME")) / "docs";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }

  ScriptedAlertResponder responder_;
  std::optional<ScopedAlertResponder> responder_scope_;
  std::optional<base::SystemLogCapture> log_;
  std::vector<VRDOCUMENT*> handles_;
};

}  // namespace pdx::testing
