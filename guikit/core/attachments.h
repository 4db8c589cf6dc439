// Attachments: small objects hung on a view that hear each numbered
// operation before it runs and may veto it. GAttachmentOwner (the first
// base of every view) keeps them in order and owns those whose owner it is.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pdx::guikit {

class GAttachmentOwner;
class GMenuItem;

class GAttachment {
 public:
  // code -2 answers every message.
  GAttachment(std::int32_t code, std::int32_t result) : code_(code), result_(result) {}
  GAttachment(const GAttachment&) = delete;
  GAttachment& operator=(const GAttachment&) = delete;
  // Leaves its owner's list.
  virtual ~GAttachment();

  virtual void SetCode(std::int32_t code) { code_ = code; }
  virtual void SetResult(std::int32_t result) { result_ = result; }
  virtual void SetOwner(GAttachmentOwner* owner) { owner_ = owner; }
  // 1 without acting for a code it does not answer; else Action, then result.
  virtual std::uint32_t HandleMessage(std::int32_t code, void* data);
  virtual std::int32_t Query() { return 0; }
  virtual void Action(std::int32_t /*code*/, void* /*data*/) {}
  // The control-kind test: a control (an attachment of its own view, made
  // by the platform layer's controls) answers its index and appends items
  // to its menu; other attachments answer -1.
  virtual std::int32_t ControlIndex() const { return -1; }
  virtual std::int32_t AppendMenuItem(GMenuItem* /*item*/) { return 0; }

  GAttachmentOwner* Owner() const { return owner_; }
  std::int32_t Code() const { return code_; }
  std::int32_t Result() const { return result_; }

 private:
  GAttachmentOwner* owner_ = nullptr;
  std::int32_t code_;
  std::int32_t result_;
};

class GAttachmentOwner {
 public:
  GAttachmentOwner() = default;
  GAttachmentOwner(const GAttachmentOwner&) = delete;
  GAttachmentOwner& operator=(const GAttachmentOwner&) = delete;
  // Deletes the attachments it owns.
  virtual ~GAttachmentOwner();

  // Appends (before null) or inserts in front of `before`; nothing when
  // `before` is not in the list. With notify, this becomes the owner.
  virtual void AddAttachment(GAttachment* attachment, GAttachment* before, bool notify);
  // The AND of every attachment's answer (1 when there are none); every
  // attachment is asked, also after a 0.
  virtual std::uint32_t SendToAttachments(std::int32_t code, void* data);

  bool HasAttachment(const GAttachment* attachment) const;
  // The attachments in order (null entries possible); null when none.
  const std::vector<GAttachment*>* Attachments() const { return attachments_.get(); }
  void RemoveAttachment(GAttachment* attachment);
  void RemoveAllAttachments();

 private:
  std::unique_ptr<std::vector<GAttachment*>> attachments_;
};

}  // namespace pdx::guikit
