#pragma once
// An off-screen colour target (with a depth buffer when asked), made again
// only when its size changes: the scaled-down 3D view and the still-menu
// copy both draw into one.

#include <epoxy/gl.h>

namespace app {

struct RenderTarget {
    GLuint fbo = 0, colour = 0, depth = 0;
    int width = 0, height = 0;

    // Needs the GL context; deleting nothing is allowed.
    void release();
    // True when a complete target of this size is ready (kept or made);
    // false leaves nothing behind.
    bool ensure(int w, int h, bool withDepth);
};

}  // namespace app
