// The game's low-poly models, made at start from code: the forest's plants and rocks, the
// animals and the creature, the two characters, the first-person arms, every item, the flare.
// Every model carries its colours in its vertices and draws with a white material, so a tint
// set on a renderer's material (the build preview's green or red, white once placed) multiplies
// over the model as made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "match/Item.h"
#include "platform/engine/Math.h"

namespace vz {
class GameObject;
}
namespace vz::render {
struct Mesh;
class Material;
}  // namespace vz::render

namespace vz::scenes {

/// The tree shapes an instance batch draws: one unit tall, with a trunk one unit in radius
/// (instances scale x and z by the trunk radius and y by the height). A tree's `variant` picks
/// the shape: `TreeShapeOf(variant)`.
inline constexpr int kTreeShapes = 3;
int TreeShapeOf(uint32_t variant);
std::shared_ptr<const render::Mesh> TreeMesh(int shape, bool big);
/// A rock of radius one round its centre (instances scale by the half extents).
std::shared_ptr<const render::Mesh> RockMesh(uint32_t seed);
/// A bush filling the box −1..1 (instances scale by radius, half height, radius).
std::shared_ptr<const render::Mesh> BushMesh();
/// A grass tuft one unit wide and one unit tall from the ground up.
std::shared_ptr<const render::Mesh> GrassTuftMesh();
/// A one-metre patch of `blades` grass blades, knee-high at most, for the grass field round the
/// eye; fewer blades are drawn wider.
std::shared_ptr<const render::Mesh> GrassBladesMesh(int blades, uint32_t seed);
/// The trees' and bushes' material: opaque bark and crown cores, needle and leaf cards cut out
/// by the foliage picture's alpha, a sway at the top.
std::shared_ptr<render::Material> FoliageMaterial();
/// Grass blades and tufts: lit like the ground they stand on, swaying.
std::shared_ptr<render::Material> GrassMaterial();

/// Things in the sky: a sun or moon disc `radius` metres across facing along its object's
/// forward, and a ring of clouds round the sky's centre in its unit space (the sky scales it).
void AddSkyDisc(GameObject& billboard, float radius, const Color& color);
void AddCloudLayer(GameObject& clouds, uint32_t seed);

/// The white material every model draws with, shared.
std::shared_ptr<render::Material> ModelMaterial();
/// The see-through material: how clear a part is lives in its vertices' alpha (glass, smoke).
std::shared_ptr<render::Material> SeeThroughMaterial();
/// A material that glows in its own colour: no light, no shading (eyes, the flare's flame).
std::shared_ptr<render::Material> GlowMaterial();

/// A child "name" of `parent` at `at` drawing `mesh` with the model material.
GameObject& AddPart(GameObject& parent, const char* name, const Vector3& at,
                    std::shared_ptr<const render::Mesh> mesh);

/// An animal's or the creature's body under `root`, fitting `size` (width, height, length):
/// the kind comes from its template name ("deer", "boar", "wolf", "Vedivoz"; others get a
/// generic four-legged body in `color`). Its legs, head and tail are children named "Leg*",
/// "Head" and "Tail" turning at their joints, for the animal's animation.
void AddAnimalModel(GameObject& root, const std::string& kind, const Vector3& size,
                    const Color& color);
/// A player's third-person body (1.8 m) under `character`; `model` 0 or 1 picks the clothes.
void AddCharacterModel(GameObject& character, int model);
/// The first-person arms under `hands` (in the eye camera's space); `model` picks the sleeves.
void AddArmsModel(GameObject& hands, int model);
/// An item as it lies or is held, fitting the box `size` with its base at the origin.
void AddItemModel(GameObject& parent, ItemType type, const Vector3& size);
/// Inventory entry `slot` (0 the rifle, 1 the flare gun, then by kind) as held in the
/// first-person view: a child "name" of the hands, in front of the right arm.
GameObject& AddHeldItemModel(GameObject& hands, const char* name, int slot, ItemType type);
/// The same entry on a third-person body (the partner's copy): the rifle at the right shoulder,
/// anything else in the right hand. ModelAnimation raises the arms to hold what is shown.
GameObject& AddCarriedItemModel(GameObject& character, const char* name, int slot, ItemType type);
/// Degrees the right arm is raised ahead to hold an item in the hand.
inline constexpr float kHoldRaise = 70;
/// A muzzle flash of crossed see-through cards about `size` metres across, flaming out along
/// the object's forward.
void AddMuzzleFlashModel(GameObject& root, float size);
/// A burning flare: the cartridge, its glowing flame and rising smoke (the light is the
/// flare's own).
void AddFlareModel(GameObject& flare);

}  // namespace vz::scenes
