// Messages between the framework's objects: a GBroadcaster delivers a
// GMessage to its GListeners in order of attachment; each side keeps the
// other in a list so that either can end the attachment. Code -1 tells
// listeners that their broadcaster is going away. Negative codes belong to
// the framework and its controls.
#pragma once

#include <cstdint>
#include <vector>

#include "core/callback.h"

namespace pdx::guikit {

class GMessage {
 public:
  static constexpr std::uint32_t kOwnsData = 0x80000000u;

  GMessage(std::int32_t code, std::intptr_t source, std::int32_t value, float floatValue,
           bool flag);
  GMessage(std::int32_t code, std::intptr_t source, std::int32_t value, std::int32_t value2,
           float floatValue, bool flag);
  // The block is borrowed (not copied, not owned); the flag is set.
  GMessage(std::int32_t code, const void* data, std::uint32_t dataSize);
  explicit GMessage(std::int32_t code);
  // A copy of a message that owns its block gets its own copy of the block.
  GMessage(const GMessage& other);
  GMessage& operator=(const GMessage& other);
  virtual ~GMessage();

  void SetFlag(bool on);
  bool Flag() const { return (options & 1u) != 0; }
  const void* GetData() const { return data; }
  // Copies the bytes into a block the message owns (replacing an owned one).
  void SetData(const void* bytes, std::uint32_t size);

  std::uint32_t flags = 0;
  std::int32_t code = 0;
  // The sender: a broadcaster's address for the framework's own messages,
  // a control's view identifier for control messages.
  std::intptr_t source = 0;
  std::int32_t value = 0;
  std::int32_t value2 = 0;
  float floatValue = 0.0f;
  std::uint32_t options = 0;
  G42 callback;
  const void* data = nullptr;
  std::uint32_t dataSize = 0;
};

class GListener;

class GBroadcaster {
 public:
  GBroadcaster() = default;
  // A copy starts without listeners.
  GBroadcaster(const GBroadcaster& other) : enabled(other.enabled) {}
  GBroadcaster& operator=(const GBroadcaster&) = delete;
  // Does not tell the listeners: owners call DetachListeners first.
  virtual ~GBroadcaster() = default;

  // Delivers in order of attachment to enabled listeners. A listener
  // removed during a delivery leaves at once: the next listener moves into
  // its place and misses this one message.
  virtual void BroadcastMessage(GMessage& m);

  void AddListener(GListener* l);
  void RemoveListener(GListener* l);
  // `l` becomes the only listener.
  void ReplaceListeners(GListener* l);
  // Teardown: with notify, sends -1 (source = this broadcaster) to every
  // listener; then detaches them all.
  void DetachListeners(bool notify);

  const std::vector<GListener*>& Listeners() const { return listeners; }

  std::int32_t enabled = 1;

 private:
  std::vector<GListener*> listeners;
};

class GListener {
 public:
  GListener() = default;
  GListener(const GListener& other) : enabled(other.enabled) {}
  GListener& operator=(const GListener&) = delete;
  // Detaches itself from every broadcaster.
  virtual ~GListener();

  // Builds a message and hands it to the handler.
  virtual void ListenToMessage(std::int32_t code, std::intptr_t source, std::int32_t value,
                               bool flag);
  virtual void ListenToMessage(GMessage& /*m*/) {}

  void AddBroadcaster(GBroadcaster* b);
  void RemoveBroadcaster(GBroadcaster* b);
  const std::vector<GBroadcaster*>& Broadcasters() const { return broadcasters; }

  std::int32_t enabled = 1;

 private:
  std::vector<GBroadcaster*> broadcasters;
};

}  // namespace pdx::guikit
