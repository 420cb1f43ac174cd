/*
 * Makes and deletes the framebuffer and renderbuffers of one off-screen target, with ensure()
 * going through release() whenever the size or the wish for depth differs.
 */
#include "app/render_target.h"

namespace app {

namespace {

GLuint renderbuffer(GLenum format, int w, int h) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return id;
}

}  // namespace

void RenderTarget::release() {
    // GL ignores the name 0 when deleting, so this can run on a target never made or already
    // released.
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
    width = height = 0;
}

bool RenderTarget::ensure(int w, int h, bool withDepth) {
    if (fbo && w == width && h == height && (depth != 0) == withDepth)
        return true;
    release();
    colour = renderbuffer(GL_RGBA8, w, h);
    if (withDepth)
        depth = renderbuffer(GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (withDepth)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // An incomplete target is released, which zeroes `fbo`, so the next call tries again.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        release();
        return false;
    }
    // The size is recorded only once the target is complete, for the early return above to
    // compare.
    width = w;
    height = h;
    return true;
}

}  // namespace app
