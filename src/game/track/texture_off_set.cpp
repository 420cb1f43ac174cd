#include "game/track/texture_off_set.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"

void TextureOffSet::describe(engine::ClassBuilder<TextureOffSet>&) {}

void TextureOffSet::start() {
    rend = gameObject().getComponent<engine::MeshRenderer>();
    if (!rend)
        engine::logger().warning("TextureOffSet on " + gameObject().name + ": no MeshRenderer");
}

void TextureOffSet::fixedUpdate() {
    // Each renderer owns its material, so surfaces sharing a look elsewhere
    // keep still. Not wrapped: the texture repeats.
    if (engine::MeshRenderer* r = rend.get())
        r->material.textureOffset = {static_cast<float>(engine().time().time) * scrollSpeed, 0.0f};
}
