// The drawing targets both video-layer renderers share: a framebuffer whose colour attachment is a
// renderbuffer with storage from the layer. Calls need the renderer's context current.
#pragma once

#include <GLES2/gl2.h>

class CAEAGLLayer;
class EAGLContext;

// Binds the framebuffer and the renderbuffer; with a layer, gives the renderbuffer the layer's storage,
// attaches it as colour attachment 0 and reads its size into width and height.
void BindRenderTargets(EAGLContext& context, GLuint framebuffer, GLuint renderbuffer, CAEAGLLayer* layer,
                       GLint& width, GLint& height);
