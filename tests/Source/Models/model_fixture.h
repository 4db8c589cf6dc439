// A concert document for model tests: an undo manager, counters of the
// change reports, a settable live tempo and current node, and helpers that
// build small concert trees.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Models/concert_nodes.h"
#include "Models/document.h"
#include "Models/model_services.h"

namespace pdx::models::testing {

class FakeDocument : public HvDocument {
 public:
  foundation::UndoManager* undoManager() override { return &undo; }
  void updatedNodes() override { ++updated; }
  void setDirty() override { ++dirty; }
  float tempo() override { return live_tempo; }
  void setTempo(float bpm) override {
    if (bpm != live_tempo) {
      live_tempo = bpm;
      ++tempo_sets;
    }
  }
  bool followMIDITempo() override { return follow; }
  void setFollowMIDITempo(bool on) override { follow = on; }
  HvAbstractNode* currentNode() override { return current; }
  void deleteNode(HvAbstractNode* node) override {
    deleted.push_back(node);
    if (node == current && concert_) current = node->nextNodeOfClass(kAbstractNodeClass);
  }
  HvConcert* concert() override { return concert_.get(); }
  std::string displayName() override { return display_name; }
  HvLayoutProxy* layoutProxyNode() override {
    if (!proxy) {
      proxy = HvAbstractNode::make<HvLayoutProxy>();
      proxy->setDocument(this);
    }
    return proxy.get();
  }

  void setConcert(std::shared_ptr<HvConcert> c) {
    concert_ = std::move(c);
    if (concert_) concert_->setDocument(this);
  }

  foundation::UndoManager undo;
  int updated = 0;
  int dirty = 0;
  int tempo_sets = 0;
  float live_tempo = 100.0f;
  bool follow = false;
  HvAbstractNode* current = nullptr;
  std::vector<HvAbstractNode*> deleted;
  std::string display_name = "Gig.concert";
  std::shared_ptr<HvConcert> concert_;
  std::shared_ptr<HvLayoutProxy> proxy;
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HvAbstractNode::RegisterModelClasses();
    Services().image_path = [](std::string_view name) -> std::optional<std::string> {
      return "/support/Images/" + std::string(name);
    };
    Services().file_exists = [](std::string_view path) { return path.rfind("/exists/", 0) == 0; };
  }
  void TearDown() override {
    Services() = ModelServices{};
    doc.setConcert(nullptr);
  }

  static std::shared_ptr<HvPatch> Patch(std::string name) {
    return HvAbstractNode::make<HvPatch>(std::optional<std::string>(std::move(name)));
  }
  static std::shared_ptr<HvSet> Set(std::string name, const NodeList& children = {}) {
    auto s = HvAbstractNode::make<HvSet>();
    s->setName(std::move(name));
    s->setChildren(children);
    return s;
  }
  static std::shared_ptr<HvConcert> Concert(const NodeList& children = {}) {
    auto c = HvAbstractNode::make<HvConcert>();
    c->setChildren(children);
    return c;
  }

  FakeDocument doc;
};

}  // namespace pdx::models::testing
