#include "CorloInterface/concert_document.h"

#include "foundation/notification_center.h"
#include "hostapi/channel_calls.h"
#include "hostapi/transport_calls.h"

namespace pdx::models {

HvConcertDocument::HvConcertDocument() : handle_(CreateDocumentHandle()) {
  setConcert(HvAbstractNode::make<HvConcert>());
}

HvConcertDocument::~HvConcertDocument() {
  if (concert_) concert_->setDocument(nullptr);
  if (handle_ != nullptr) {
    CloseDocumentHandle(handle_);
    ReleaseDocumentHandle(handle_);
  }
  handle_ = nullptr;
  documentValid_ = false;
}

void HvConcertDocument::setConcert(std::shared_ptr<HvConcert> concert) {
  if (concert_) concert_->setDocument(nullptr);
  concert_ = std::move(concert);
  if (concert_) concert_->setDocument(this);
  currentNode_ = concert_.get();
}

void HvConcertDocument::updatedNodes() {
  if (shouldNotify_)
    foundation::NotificationCenter::Default().Post(kDocumentNodesUpdatedNotification, this);
}

}  // namespace pdx::models
