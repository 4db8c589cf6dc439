// Compare-and-swap in the form the engine's lock-free code calls it.
#pragma once

#include <atomic>
#include <cstdint>

namespace pdx {

// Stores `new_value` when `*target` equals `old_value`; true when it did.
inline bool CompareAndSwap(std::int32_t old_value, std::int32_t new_value,
                           std::atomic<std::int32_t>* target) {
  return target->compare_exchange_strong(old_value, new_value, std::memory_order_acq_rel);
}
template <typename T>
inline bool CompareAndSwapPtr(T* old_value, T* new_value, std::atomic<T*>* target) {
  return target->compare_exchange_strong(old_value, new_value, std::memory_order_acq_rel);
}

}  // namespace pdx
