/*
 * Keeps a material's properties in three separate tables, one per kind, so one name can be a
 * colour, a float and a texture at once. The setters write through Put and then raise version_,
 * while the getters only look up and never insert, so asking for an unknown name leaves the
 * material unchanged.
 */
#include "platform/render/Material.h"

namespace vz::render {

namespace {

// Looks up by string_view through the tables' transparent comparison, so a std::string is built
// only when the key is new.
template <class Table, class T>
void Put(Table& t, std::string_view key, T&& value) {
    if (auto it = t.find(key); it != t.end())
        it->second = std::forward<T>(value);
    else
        t.emplace(std::string(key), std::forward<T>(value));
}

}  // namespace

Material::Material(std::string s) : shader(std::move(s)) {
    colors_.emplace("_Color", colors::white);
}

void Material::SetColor(std::string_view property, const Color& c) {
    Put(colors_, property, c);
    ++version_;
}

Color Material::GetColor(std::string_view property) const {
    const auto it = colors_.find(property);
    return it == colors_.end() ? colors::clear : it->second;
}

void Material::SetFloat(std::string_view property, float f) {
    Put(floats_, property, f);
    ++version_;
}

float Material::GetFloat(std::string_view property) const {
    const auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetTexture(std::string_view property, std::shared_ptr<const Texture> texture) {
    Put(textures_, property, std::move(texture));
    ++version_;
}

const std::shared_ptr<const Texture>& Material::GetTexture(std::string_view property) const {
    // A static empty pointer gives the returned reference something to name that outlives the
    // call.
    static const std::shared_ptr<const Texture> kNone;
    const auto it = textures_.find(property);
    return it == textures_.end() ? kNone : it->second;
}

bool Material::HasProperty(std::string_view property) const {
    return colors_.contains(property) || floats_.contains(property) || textures_.contains(property);
}

}  // namespace vz::render
