// Intrusive reference counting for the framework's shared objects, the
// counted pointer GRP<T> that holds one reference, and GAutoBuffer, the
// owner of a temporary block. Counting is plain (not atomic): framework
// objects are counted on the interface thread only.
#pragma once

#include <cstdint>

namespace pdx::guikit {

class GRefCounted {
 public:
  GRefCounted() = default;
  // A copy starts uncounted; assignment leaves both counts alone.
  GRefCounted(const GRefCounted&) {}
  GRefCounted& operator=(const GRefCounted&) { return *this; }
  virtual ~GRefCounted() = default;

  virtual void AddRef() { ++count_; }
  // Drops a reference; deletes the object (and answers 1) when the count
  // was 0 or has just reached 0.
  virtual int Release() {
    if (count_ != 0 && --count_ != 0) return 0;
    delete this;
    return 1;
  }
  std::uint32_t RefCount() const { return count_; }

 private:
  std::uint32_t count_ = 0;
};

// Holds one reference to a T (or nothing). T is counted through its
// GRefCounted part, whose address may differ from the object's.
template <typename T>
class GRP {
 public:
  GRP() = default;
  GRP(T* p) : p_(p) {  // NOLINT: a raw object converts to its first holder
    if (p_) Counted(p_)->AddRef();
  }
  GRP(const GRP& o) : p_(o.p_) {
    if (p_) Counted(p_)->AddRef();
  }
  GRP(GRP&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~GRP() {
    if (p_ && Counted(p_)->Release()) p_ = nullptr;
  }
  GRP& operator=(const GRP& o) {
    if (this == &o || p_ == o.p_) return *this;
    if (p_ && Counted(p_)->Release()) p_ = nullptr;
    p_ = o.p_;
    if (p_) Counted(p_)->AddRef();
    return *this;
  }
  GRP& operator=(GRP&& o) noexcept {
    if (this != &o) {
      GRP old(std::move(*this));
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }

  T* get() const { return p_; }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(std::nullptr_t) const { return p_ == nullptr; }
  bool operator==(const GRP& o) const { return p_ == o.p_; }

 private:
  static GRefCounted* Counted(T* p) { return static_cast<GRefCounted*>(p); }
  T* p_ = nullptr;
};

// Owns a block made with new (array flag 0) or new[] (array flag 1).
class GAutoBuffer {
 public:
  GAutoBuffer() = default;
  GAutoBuffer(unsigned char* block, bool array) : block_(block), array_(array) {}
  GAutoBuffer(const GAutoBuffer&) = delete;
  GAutoBuffer& operator=(const GAutoBuffer&) = delete;
  ~GAutoBuffer() { Reset(); }

  void Reset() {
    if (array_) {
      delete[] block_;
    } else {
      delete block_;
    }
    block_ = nullptr;
  }
  // Takes a new block (the old one is freed first).
  void Reset(unsigned char* block, bool array) {
    Reset();
    block_ = block;
    array_ = array;
  }
  unsigned char* get() const { return block_; }

 private:
  unsigned char* block_ = nullptr;
  bool array_ = false;
};

}  // namespace pdx::guikit
