#include "game/track/sci_fi_off_set.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"

void SciFiOffSet::describe(engine::ClassBuilder<SciFiOffSet>&) {}

void SciFiOffSet::start() {
    rend = gameObject().getComponent<engine::MeshRenderer>();
    if (!rend)
        engine::logger().warning("SciFiOffSet on " + gameObject().name + ": no MeshRenderer");
}

void SciFiOffSet::fixedUpdate() {
    if (engine::MeshRenderer* r = rend.get())
        r->material.textureOffset = {0.0f, static_cast<float>(engine().time().time) * scrollSpeed};
}
