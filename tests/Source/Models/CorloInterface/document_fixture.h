// A concert document on the real engine: its handle holds a new song with
// a Core Audio configuration; the master channel exists.
#pragma once

#include <memory>

#include "CorloInterface/concert_document.h"
#include "engine/hostapi/channel_fixture.h"

namespace pdx::models::testing {

class DocumentFixture : public pdx::testing::ChannelFixture {
 protected:
  VRDOCUMENT* MakeHandle() override {
    doc = std::make_unique<HvConcertDocument>();
    if (!doc->valid()) return nullptr;
    GiveSong(doc->engineHandle());
    doc->setDocumentValid(true);
    return doc->engineHandle();
  }
  void SetUp() override {
    ChannelFixture::SetUp();
    master = AddChannel(conf_kind::kMaster, 0);
    ASSERT_GT(master, 0);
  }
  void TearDown() override {
    doc.reset();
    ChannelFixture::TearDown();
  }

  std::unique_ptr<HvConcertDocument> doc;
  std::int32_t master = 0;
};

}  // namespace pdx::models::testing
