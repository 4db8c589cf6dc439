#include "Application/data_digest.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

namespace pdx {

foundation::Data MD5(std::span<const std::uint8_t> bytes) {
  // The library keeps its digest context opaque (made on the heap); it
  // lives for this call only.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context) throw std::bad_alloc();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    return {};
  }
  return foundation::Data(digest, digest + length);
}

}  // namespace pdx
