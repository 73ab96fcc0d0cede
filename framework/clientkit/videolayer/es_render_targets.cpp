/*
 * Binds a renderer's framebuffer and renderbuffer and, given a layer, renews the storage behind
 * them.
 */
#include "framework/clientkit/videolayer/es_render_targets.h"

#include "platform/graphics/egl_context.h"

void BindRenderTargets(EAGLContext& context, GLuint framebuffer, GLuint renderbuffer, CAEAGLLayer* layer,
                       GLint& width, GLint& height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Width and height keep their earlier values here, so callers can go on using the last known
    // layer size.
    if (!layer)
        return;
    context.renderbufferStorage(GL_RENDERBUFFER, layer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
}
