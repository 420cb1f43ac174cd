#include "game/track/scrolling_surface.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"

void ScrollingSurface::start() {
    rend = gameObject().getComponent<engine::MeshRenderer>();
    if (!rend)
        engine::logger().warning(std::string(typeName()) + " on " + gameObject().name +
                                 ": no MeshRenderer");
}

void ScrollingSurface::fixedUpdate() {
    // Each renderer owns its material, so surfaces sharing a look elsewhere
    // keep still. Not wrapped: the texture repeats.
    if (engine::MeshRenderer* r = rend.get())
        r->material.textureOffset =
            axis_ * (static_cast<float>(engine().time().time) * scrollSpeed);
}
