#include "app/render_list.h"

#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace app {

TextureKind RenderList::textureKind(const std::string& name) {
    auto it = textureKinds.find(name);
    if (it == textureKinds.end())
        it = textureKinds.emplace(name, textureKindFor(name)).first;
    return it->second;
}

void RenderList::clear() {
    for (auto& b : opaque)
        b.clear();
    for (auto& b : transparent)
        b.clear();
    geometries.clear();
    transparentGeometries.clear();
    camera = CameraView{};
    sunFromScene = false;
    sunColour = glm::vec3(1.0f);
    instanceCount = 0;
}

void gatherRenderList(const engine::Engine& engine, glm::vec3 fallbackSun, RenderList& out) {
    out.clear();
    out.sunDirection = fallbackSun;
    for (engine::GameObject* o : engine.objects()) {
        if (o->pendingDestroy() || !o->activeInHierarchy())
            continue;
        for (const auto& c : o->components()) {
            if (!c->enabled())
                continue;
            if (const auto* mr = dynamic_cast<const engine::MeshRenderer*>(c.get())) {
                MeshInstance inst;
                inst.model = o->transform.worldMatrix() * glm::scale(glm::mat4(1.0f), mr->size);
                const engine::Color& col = mr->material.color;
                inst.colour = {col.r, col.g, col.b, col.a};
                inst.extent = {glm::length(glm::vec3(inst.model[0])),
                               glm::length(glm::vec3(inst.model[1])),
                               glm::length(glm::vec3(inst.model[2])), 0.0f};
                const glm::vec2 off = wrapTextureOffset(mr->material.textureOffset);
                inst.textureOffset = {off.x, off.y, 0.0f, 0.0f};
                const TextureKind texture = out.textureKind(mr->material.texture);
                if (mr->geometry) {
                    // Texture coordinates come with the geometry, in metres.
                    inst.extent = glm::vec4(1.0f, 1.0f, 1.0f, mr->geometry->doubleSided ? 1 : 0);
                    (col.a < 0.999f ? out.transparentGeometries : out.geometries)
                        .push_back({mr->geometry, texture, inst});
                } else {
                    const int batch = RenderList::batchIndex(mr->mesh, texture);
                    (col.a < 0.999f ? out.transparent : out.opaque)[batch].push_back(inst);
                }
                ++out.instanceCount;
            } else if (const auto* cam = dynamic_cast<const engine::Camera*>(c.get())) {
                if (out.camera.found)
                    continue;
                out.camera.found = true;
                out.camera.world = o->transform.worldMatrix();
                out.camera.fieldOfView = cam->fieldOfView;
                out.camera.nearClip = cam->nearClipPlane;
                out.camera.farClip = cam->farClipPlane;
            } else if (const auto* light = dynamic_cast<const engine::Light*>(c.get())) {
                if (out.sunFromScene || light->type != engine::LightType::Directional)
                    continue;
                // A light shines along its forward axis; the sun lies the
                // other way.
                out.sunFromScene = true;
                out.sunDirection = glm::normalize(-o->transform.forward());
                const engine::Color lit = light->litColor();
                out.sunColour = glm::vec3(lit.r, lit.g, lit.b);
            }
        }
    }
}

glm::mat4 viewMatrixFor(const glm::mat4& cameraWorld) {
    // Strip scale so a scaled camera object does not distort the view.
    glm::mat4 rigid(1.0f);
    for (int i = 0; i < 3; ++i)
        rigid[i] = glm::vec4(glm::normalize(glm::vec3(cameraWorld[i])), 0.0f);
    rigid[3] = cameraWorld[3];
    const glm::mat4 flipZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    return flipZ * glm::inverse(rigid);
}

}  // namespace app
