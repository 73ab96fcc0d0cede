#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <string>

// GL extensions of the current context, and the uploads that fall back to core GLES2 where the driver
// lacks one. Every call needs a current EAGLContext.

// Whether the current context's driver offers the extension (and no test hides it); false without a
// current EAGLContext.
bool glExtensionSupported(const std::string& name);

// Hides an extension from glExtensionSupported for the scope's lifetime, so tests run the fallbacks.
class GLExtensionHiddenScope {
public:
    explicit GLExtensionHiddenScope(std::string name);
    ~GLExtensionHiddenScope();
    GLExtensionHiddenScope(const GLExtensionHiddenScope&) = delete;
    GLExtensionHiddenScope& operator=(const GLExtensionHiddenScope&) = delete;

private:
    std::string name_;
};

// The storage a texture was last given by the uploads below: its size and source format; zero before.
struct GLTextureStorage {
    GLsizei width = 0;
    GLsizei height = 0;
    GLenum format = 0;
};

// The uploads below fill the whole of the bound 2D texture. A texture whose storage already has the
// picture's size and format is filled in place (the driver keeps its storage); otherwise it gets new
// storage, which `storage` then describes.

// Packed BGRA rows (width × height, 4 bytes a pixel), sampled as RGBA. Without
// GL_EXT_texture_format_BGRA8888 the rows are swizzled to RGBA and uploaded as such.
void glTexImageBGRA(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels);

// Packed RGBA rows (width × height, 4 bytes a pixel).
void glTexImageRGBA(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels);

// One-channel rows (width × height bytes), read through .r: as GL_RED_EXT with GL_EXT_texture_rg, as
// GL_LUMINANCE without it.
void glTexImageSingleChannel(GLTextureStorage& storage, GLsizei width, GLsizei height, const void* pixels);

// Gives the bound renderbuffer (target GL_RENDERBUFFER) the storage of level 0 of the 2D texture through an
// EGL image, so that what is uploaded into the texture is what the renderbuffer holds, the texture's first
// row at the renderbuffer's bottom. Answers false, the storage unchanged, without GL_OES_EGL_image and
// EGL_KHR_gl_texture_2D_image or when the driver refuses the texture.
bool glRenderbufferStorageFromTexture(GLuint texture);

// Gives the bound renderbuffer the storage of a new BGRA texture of the size (through the call above), the
// window's byte order, so that a compositor copies the renderbuffer's pixels as memory instead of drawing
// them. Answers the texture, whose contents are undefined, or 0 where the driver offers no BGRA textures or
// refuses to share them (the renderbuffer's storage unchanged); the bound 2D texture stays bound.
GLuint glRenderbufferStorageFromNewTextureBGRA(GLsizei width, GLsizei height);

// Copies pixels of 4 bytes with their first and third bytes swapped: BGRA into RGBA, or RGBA into BGRA.
void swapRedAndBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels);

// Tells the driver that the bound framebuffer's colour attachment need not be kept; does nothing
// without GL_EXT_discard_framebuffer.
void glDiscardColorAttachment();
