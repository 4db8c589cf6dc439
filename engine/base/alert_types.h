// Small types of the alert engine that the engine state holds: the host's
// alert-text callback, the alert responder seam and the memory reserve.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pdx {

class AlertResponder;

// The host's alert-text handler: receives the alert specification (its own
// translation key) and returns the text to show, or nothing.
using AlertTextFunction = std::optional<std::string> (*)(void* target, const char* selector,
                                                         std::string_view specification);

// The registered alert-text callback: function, target object and message.
struct AlertTextCallback {
  AlertTextFunction function = nullptr;
  void* target = nullptr;
  const char* selector = nullptr;
};

// Allocation of the alert memory reserve (a seam so tests can make it fail).
// The block is released with std::free.
using AlertReserveAllocator = void* (*)(std::size_t size);

// An owned block of the alert memory reserve, or none.
class AlertReserveBlock {
 public:
  AlertReserveBlock() = default;
  explicit AlertReserveBlock(void* block) : block_(block) {}
  AlertReserveBlock(AlertReserveBlock&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)) {}
  AlertReserveBlock& operator=(AlertReserveBlock&& other) noexcept {
    if (this != &other) {
      std::free(block_);
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~AlertReserveBlock() { std::free(block_); }

  void* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  void reset() {
    std::free(block_);
    block_ = nullptr;
  }

 private:
  void* block_ = nullptr;
};

}  // namespace pdx
