#include "scenes/Shapes.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace vz::scenes {

std::shared_ptr<const render::Mesh> BoxMesh(const Vector3& h) {
    auto mesh = std::make_shared<render::Mesh>();
    // Six faces, four corners each, so every face has its own normal.
    const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& normal : n) {
        const Vector3 u = std::abs(normal.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 v = glm::cross(normal, u);
        const uint32_t base = static_cast<uint32_t>(mesh->positions.size());
        const float su[4] = {-1, 1, 1, -1};
        const float sv[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            const Vector3 p = normal + su[i] * u + sv[i] * v;
            mesh->positions.push_back(p * h);
            mesh->normals.push_back(normal);
            mesh->uvs.push_back({(su[i] + 1) / 2, (sv[i] + 1) / 2});
        }
        // Counter-clockwise seen from outside.
        const bool flip = glm::dot(glm::cross(u, v), normal) < 0;
        const uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; i += 3) {
            mesh->indices.push_back(base + tri[i]);
            mesh->indices.push_back(base + (flip ? tri[i + 2] : tri[i + 1]));
            mesh->indices.push_back(base + (flip ? tri[i + 1] : tri[i + 2]));
        }
    }
    return mesh;
}

std::shared_ptr<render::Material> ColorMaterial(const Color& color) {
    auto m = std::make_shared<render::Material>();
    m->SetMainColor(color);
    return m;
}

GameObject& AddBoxModel(GameObject& parent, const char* name, const Vector3& at,
                        const Vector3& size, const Color& color) {
    GameObject& o = parent.scene().CreateObject(name, &parent.transform());
    o.transform().SetLocalPosition(at);
    auto& r = o.AddComponent<render::MeshRenderer>();
    // The colour lives in the mesh and the material stays white: a tint written over it later
    // (white once a build preview is placed) shows the box as made, not white.
    auto mesh = std::make_shared<render::Mesh>(*BoxMesh(size * 0.5f));
    mesh->colors.assign(mesh->positions.size(), color);
    r.mesh = std::move(mesh);
    r.sharedMaterial = ColorMaterial(colors::white);
    return o;
}

}  // namespace vz::scenes
