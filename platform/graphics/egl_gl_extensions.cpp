/*
 * Looks up GL extensions of the current context and uploads textures or shares their storage by
 * the best path the driver offers. The paths ask glExtensionSupported, which consults a
 * process-wide list of hidden names before the context, so hiding a name steers the callers onto
 * their fallbacks. The uploads end in one helper that reuses matching storage, and the caller
 * keeps the record of that storage beside its texture.
 */
#include "platform/graphics/egl_gl_extensions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_display.h"

namespace {

std::mutex hiddenMutex;
// A multiset, so that nested scopes may hide the same name: it stays hidden until the last of them
// ends.
std::multiset<std::string>& hiddenExtensions() {
    static std::multiset<std::string> hidden;
    return hidden;
}

}  // namespace

bool glExtensionSupported(const std::string& name) {
    {
        std::lock_guard lock(hiddenMutex);
        if (hiddenExtensions().count(name) > 0) return false;
    }
    auto context = EAGLContext::currentContext();
    return context && context->hasExtension(name);
}

GLExtensionHiddenScope::GLExtensionHiddenScope(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(hiddenMutex);
    // Inserts the member, since the parameter has been moved from.
    hiddenExtensions().insert(name_);
}

GLExtensionHiddenScope::~GLExtensionHiddenScope() {
    std::lock_guard lock(hiddenMutex);
    // Erasing by iterator removes a single entry; erasing by name would also undo other scopes
    // that hide the same extension.
    hiddenExtensions().erase(hiddenExtensions().find(name_));
}

namespace {

void uploadWhole(GLTextureStorage& storage, GLint internalFormat, GLenum format, GLsizei width, GLsizei height,
                 const void* pixels) {
    // The format counts as well as the size: a 2 x 1 texture stored as BGRA gets new storage when
    // the same size arrives as RGBA.
    if (storage.width == width && storage.height == height && storage.format == format) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    // Clears errors left by earlier calls, which would otherwise be taken for a refusal of this
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Storage the driver refused is asked for again with the next picture.
    storage = glGetError() == GL_NO_ERROR ? GLTextureStorage{width, height, format} : GLTextureStorage{};
}

}  // namespace

void glTexImageBGRA(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels) {
    if (glExtensionSupported("GL_EXT_texture_format_BGRA8888")) {
        // The extension wants the internal format to match the source format.
        uploadWhole(storage, GL_BGRA_EXT, GL_BGRA_EXT, width, height, pixels);
        return;
    }
    // Widened before multiplying, so the product isn't computed in GLsizei. A 2 x 1 picture gives
    // 2 pixels and a buffer of 8 bytes.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(count * 4);
    swapRedAndBlue(static_cast<const std::uint8_t*>(pixels), rgba.data(), count);
    uploadWhole(storage, GL_RGBA, GL_RGBA, width, height, rgba.data());
}

void glTexImageRGBA(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels) {
    uploadWhole(storage, GL_RGBA, GL_RGBA, width, height, pixels);
}

void glTexImageSingleChannel(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels) {
    // Sampling gives the value in .r either way, but the other channels differ: luminance repeats
    // it in green and blue, red leaves them 0.
    const GLenum format = glExtensionSupported("GL_EXT_texture_rg") ? GL_RED_EXT : GL_LUMINANCE;
    uploadWhole(storage, static_cast<GLint>(format), format, width, height, pixels);
}

// The buffers must not be the same: byte 0 of a pixel is overwritten before it is read for byte 2.
void swapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        to[i * 4 + 0] = from[i * 4 + 2];
        to[i * 4 + 1] = from[i * 4 + 1];
        to[i * 4 + 2] = from[i * 4 + 0];
        to[i * 4 + 3] = from[i * 4 + 3];
    }
}

bool glRenderbufferStorageFromTexture(GLuint texture) {
    auto context = EAGLContext::currentContext();
    if (!context || !glExtensionSupported("GL_OES_EGL_image")) return false;
    EGLDisplay display = eglSharedDisplay().display;
    const char* eglExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (eglExtensions == nullptr || !std::strstr(eglExtensions, "EGL_KHR_gl_texture_2D_image")) return false;
    // The entry points are looked up once, on the first call that gets this far, and kept for the
    // process.
    static const auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    static const auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    static const auto targetStorage = reinterpret_cast<PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC>(
        eglGetProcAddress("glEGLImageTargetRenderbufferStorageOES"));
    if (createImage == nullptr || destroyImage == nullptr || targetStorage == nullptr) return false;
    const EGLint attributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    EGLImageKHR image = createImage(display, context->eglContext(), EGL_GL_TEXTURE_2D_KHR,
                                    reinterpret_cast<EGLClientBuffer>(static_cast<std::uintptr_t>(texture)), attributes);
    if (image == EGL_NO_IMAGE_KHR) return false;
    // Old errors are cleared so that the check below speaks only for the storage call.
    while (glGetError() != GL_NO_ERROR) {
    }
    targetStorage(GL_RENDERBUFFER, image);
    const bool shared = glGetError() == GL_NO_ERROR;
    // The renderbuffer and the texture keep the storage; the image that joined them is no longer needed.
    destroyImage(display, image);
    return shared;
}

GLuint glRenderbufferStorageFromNewTextureBGRA(GLsizei width, GLsizei height) {
    // Returns before any GL state is touched, so an empty size or a missing extension needs no
    // cleanup.
    if (width <= 0 || height <= 0 || !glExtensionSupported("GL_EXT_texture_format_BGRA8888")) return 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Allocates without data; the texture needs storage at level 0 before an EGL image can be made
    // from it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    if (!glRenderbufferStorageFromTexture(texture)) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
    // Runs after success and failure alike, as both paths have replaced the caller's binding.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
}

void glDiscardColorAttachment() {
    if (!glExtensionSupported("GL_EXT_discard_framebuffer")) return;
    static const auto discard =
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
    if (discard == nullptr) return;
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
    discard(GL_FRAMEBUFFER, 1, attachments);
}
