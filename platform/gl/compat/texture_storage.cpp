#include "gl/compat/texture_storage.h"

#include <EGL/egl.h>

#include <map>
#include <mutex>
#include <utility>

namespace pdx {

namespace {

struct Settings {
  GLint client_storage = GL_FALSE;
  std::map<GLenum, GLint> hints;  // by texture target
};

// By EGL context: contexts are current on one thread at a time, but more
// than one thread may use this table.
std::mutex g_mutex;
std::map<EGLContext, Settings>& Table() {
  static std::map<EGLContext, Settings> table;
  return table;
}

}  // namespace

void PixelStorei(GLenum pname, GLint param) {
  if (pname == kUnpackClientStorage) {
    std::lock_guard lock(g_mutex);
    Table()[eglGetCurrentContext()].client_storage = param ? GL_TRUE : GL_FALSE;
    return;
  }
  glPixelStorei(pname, param);
}

void TexParameteri(GLenum target, GLenum pname, GLint param) {
  if (pname == kTextureStorageHint) {
    std::lock_guard lock(g_mutex);
    Table()[eglGetCurrentContext()].hints[target] = param;
    return;
  }
  glTexParameteri(target, pname, param);
}

GLint ClientStorage() {
  std::lock_guard lock(g_mutex);
  const auto it = Table().find(eglGetCurrentContext());
  return it == Table().end() ? GL_FALSE : it->second.client_storage;
}

GLint StorageHint(GLenum target) {
  std::lock_guard lock(g_mutex);
  const auto it = Table().find(eglGetCurrentContext());
  if (it == Table().end()) return static_cast<GLint>(kStoragePrivate);
  const auto hint = it->second.hints.find(target);
  return hint == it->second.hints.end() ? static_cast<GLint>(kStoragePrivate)
                                        : hint->second;
}

void ForgetTextureStorage(void* egl_context) {
  std::lock_guard lock(g_mutex);
  Table().erase(static_cast<EGLContext>(egl_context));
}

}  // namespace pdx
