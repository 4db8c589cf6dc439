#include "core/attachments.h"

#include <algorithm>

#include "core/exceptions.h"

namespace pdx::guikit {

GAttachment::~GAttachment() {
  if (owner_ != nullptr) owner_->RemoveAttachment(this);
}

std::uint32_t GAttachment::HandleMessage(std::int32_t code, void* data) {
  if (code != code_ && code_ != -2) return 1;
  Action(code, data);
  return static_cast<std::uint32_t>(result_);
}

GAttachmentOwner::~GAttachmentOwner() {
  try {
    RemoveAllAttachments();
  } catch (...) {
    // A destructor lets nothing out.
  }
}

void GAttachmentOwner::AddAttachment(GAttachment* attachment, GAttachment* before, bool notify) {
  if (!attachments_) {
    attachments_.reset(GThrowIfNull(new (std::nothrow) std::vector<GAttachment*>()));
  }
  auto& list = *attachments_;
  if (before == nullptr) {
    list.push_back(attachment);
  } else {
    auto it = std::find(list.begin(), list.end(), before);
    // Not in the list: nothing is added, and it does not become ours either.
    if (it == list.end()) return;
    list.insert(it, attachment);
  }
  if (notify) attachment->SetOwner(this);
}

std::uint32_t GAttachmentOwner::SendToAttachments(std::int32_t code, void* data) {
  if (!attachments_) return 1;
  std::uint32_t answer = 1;
  // By index: an action may add or remove attachments.
  for (std::size_t i = 0; attachments_ && i < attachments_->size(); ++i) {
    GAttachment* a = (*attachments_)[i];
    if (a != nullptr) answer &= a->HandleMessage(code, data);
  }
  return answer;
}

bool GAttachmentOwner::HasAttachment(const GAttachment* attachment) const {
  if (!attachments_) return false;
  return std::find(attachments_->begin(), attachments_->end(), attachment) != attachments_->end();
}

void GAttachmentOwner::RemoveAttachment(GAttachment* attachment) {
  if (!attachments_) return;
  auto it = std::find(attachments_->begin(), attachments_->end(), attachment);
  if (it == attachments_->end()) return;
  attachments_->erase(it);
  if (attachment->Owner() == this) attachment->SetOwner(nullptr);
}

void GAttachmentOwner::RemoveAllAttachments() {
  if (!attachments_) return;
  auto& list = *attachments_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    GAttachment* a = list[i];
    if (a != nullptr && a->Owner() == this) {
      a->SetOwner(nullptr);
      list[i] = nullptr;
      delete a;
    }
  }
  attachments_.reset();
}

}  // namespace pdx::guikit
