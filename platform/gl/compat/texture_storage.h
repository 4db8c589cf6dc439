// Texture uploads the GL code makes with the window system's client-storage
// and storage-hint extensions. Mesa has neither (the enums would be GL
// errors): the settings are kept per context, so code that sets and reads
// them back works, and uploads copy the pixels as OpenGL always can. Pixel
// words with alpha in the top byte (A,R,G,B in memory on a big-endian
// machine, B,G,R,A on a little-endian one) go up as GL_BGRA with
// GL_UNSIGNED_INT_8_8_8_8_REV, which Mesa takes as they are.
#pragma once

#include <GL/gl.h>

namespace pdx {

// The pixel-store and texture parameters of the client-storage and
// storage-hint extensions, by their registry values.
inline constexpr GLenum kUnpackClientStorage = 0x85B2;
inline constexpr GLenum kTextureStorageHint = 0x85BC;
inline constexpr GLenum kStoragePrivate = 0x85BD;
inline constexpr GLenum kStorageCached = 0x85BE;
inline constexpr GLenum kStorageShared = 0x85BF;

// glPixelStorei that keeps the client-storage setting itself and passes
// every other parameter to OpenGL.
void PixelStorei(GLenum pname, GLint param);
// glTexParameteri that keeps the storage hint itself (per texture target
// of the current context) and passes every other parameter to OpenGL.
void TexParameteri(GLenum target, GLenum pname, GLint param);
// The settings kept for the current context (GL_FALSE, and the private
// hint, until set).
GLint ClientStorage();
GLint StorageHint(GLenum target);
// Drops what was kept for a context that goes away (gl::Context does).
void ForgetTextureStorage(void* egl_context);

}  // namespace pdx
