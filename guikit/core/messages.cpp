#include "core/messages.h"

#include <algorithm>
#include <cstring>

#include "core/interface_thread.h"

namespace pdx::guikit {

GMessage::GMessage(std::int32_t code_, std::intptr_t source_, std::int32_t value_,
                   float floatValue_, bool flag)
    : code(code_),
      source(source_),
      value(value_),
      floatValue(floatValue_),
      options(flag ? 1u : 0u),
      callback(GFrameworkCallback()) {}

GMessage::GMessage(std::int32_t code_, std::intptr_t source_, std::int32_t value_,
                   std::int32_t value2_, float floatValue_, bool flag)
    : code(code_),
      source(source_),
      value(value_),
      value2(value2_),
      floatValue(floatValue_),
      options(flag ? 1u : 0u),
      callback(GFrameworkCallback()) {}

GMessage::GMessage(std::int32_t code_, const void* data_, std::uint32_t dataSize_)
    : code(code_), options(1u), callback(GFrameworkCallback()), data(data_), dataSize(dataSize_) {}

GMessage::GMessage(std::int32_t code_) : code(code_), callback(GFrameworkCallback()) {}

GMessage::GMessage(const GMessage& other)
    : flags(other.flags & ~kOwnsData),
      code(other.code),
      source(other.source),
      value(other.value),
      value2(other.value2),
      floatValue(other.floatValue),
      options(other.options),
      callback(other.callback),
      data(other.data),
      dataSize(other.dataSize) {
  if ((other.flags & kOwnsData) != 0 && other.data != nullptr) {
    SetData(other.data, other.dataSize);
  }
}

GMessage& GMessage::operator=(const GMessage& other) {
  if (this == &other) return *this;
  if ((flags & kOwnsData) != 0) delete[] static_cast<const unsigned char*>(data);
  flags = other.flags & ~kOwnsData;
  code = other.code;
  source = other.source;
  value = other.value;
  value2 = other.value2;
  floatValue = other.floatValue;
  options = other.options;
  callback = other.callback;
  data = other.data;
  dataSize = other.dataSize;
  if ((other.flags & kOwnsData) != 0 && other.data != nullptr) SetData(other.data, other.dataSize);
  return *this;
}

GMessage::~GMessage() {
  if ((flags & kOwnsData) != 0 && data != nullptr) {
    delete[] static_cast<const unsigned char*>(data);
  }
}

void GMessage::SetFlag(bool on) {
  if (on) {
    options |= 1u;
  } else {
    options &= ~1u;
  }
}

void GMessage::SetData(const void* bytes, std::uint32_t size) {
  // The new block is filled before the old one goes, so the bytes may come
  // from the block the message already owns.
  auto* block = new unsigned char[size];
  if (size != 0) std::memcpy(block, bytes, size);
  if ((flags & kOwnsData) != 0) delete[] static_cast<const unsigned char*>(data);
  data = block;
  flags |= kOwnsData;
  dataSize = size;
}

void GBroadcaster::BroadcastMessage(GMessage& m) {
  GAssertInterfaceThread();
  if (enabled == 0) return;
  // By position, reading the current end before every step: handlers may
  // add and remove listeners.
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    GListener* l = listeners[i];
    if (l != nullptr && l->enabled != 0) l->ListenToMessage(m);
  }
  listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
}

void GBroadcaster::AddListener(GListener* l) {
  if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) return;
  listeners.push_back(l);
  l->AddBroadcaster(this);
}

void GBroadcaster::RemoveListener(GListener* l) {
  auto it = std::find(listeners.begin(), listeners.end(), l);
  if (it == listeners.end()) return;
  listeners.erase(it);
  l->RemoveBroadcaster(this);
}

void GBroadcaster::ReplaceListeners(GListener* l) {
  const std::vector<GListener*> old = listeners;
  for (GListener* each : old) {
    if (each != nullptr) each->RemoveBroadcaster(this);
  }
  listeners.clear();
  listeners.push_back(l);
  l->AddBroadcaster(this);
}

void GBroadcaster::DetachListeners(bool notify) {
  if (notify) {
    GMessage going(-1, reinterpret_cast<std::intptr_t>(this), 0, 0.0f, true);
    BroadcastMessage(going);
  }
  const std::vector<GListener*> old = listeners;
  for (GListener* l : old) {
    if (l != nullptr) l->RemoveBroadcaster(this);
  }
  // Nothing may be delivered after the teardown; emptying the list keeps a
  // listener that dies later from being reached through a stale entry.
  listeners.clear();
}

GListener::~GListener() {
  for (std::size_t i = 0; i < broadcasters.size(); ++i) {
    GBroadcaster* b = broadcasters[i];
    broadcasters[i] = nullptr;
    if (b != nullptr) b->RemoveListener(this);
  }
}

void GListener::ListenToMessage(std::int32_t code, std::intptr_t source, std::int32_t value,
                                bool flag) {
  GMessage m(code, source, value, 0.0f, flag);
  ListenToMessage(m);
}

void GListener::AddBroadcaster(GBroadcaster* b) {
  broadcasters.push_back(b);
}

void GListener::RemoveBroadcaster(GBroadcaster* b) {
  auto it = std::find(broadcasters.begin(), broadcasters.end(), b);
  if (it == broadcasters.end()) return;
  *it = nullptr;
  broadcasters.erase(it);
}

}  // namespace pdx::guikit
