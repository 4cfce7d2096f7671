// The registry of scene and template builders by name. Built once at start-up by the app and
// shared, read-only, by every device in the process.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vz {

class Scene;
class GameObject;

/// A template by name, as game components hold them in their fields (e.g. `messagePrefab`).
struct Template {
    std::string name;
    bool valid() const { return !name.empty(); }
    friend bool operator==(const Template&, const Template&) = default;
};

class Content {
  public:
    /// Fills a freshly created scene (objects, systems, settings).
    using SceneBuilder = std::function<void(Scene&)>;
    /// Fills a fresh root object named after the template: components, children, records.
    using TemplateBuilder = std::function<void(GameObject& root)>;

    void AddScene(std::string name, SceneBuilder builder) {
        scenes_[std::move(name)] = std::move(builder);
    }
    void AddTemplate(std::string name, TemplateBuilder builder) {
        templates_[std::move(name)] = std::move(builder);
    }
    const SceneBuilder* FindScene(std::string_view name) const {
        const auto it = scenes_.find(name);
        return it == scenes_.end() ? nullptr : &it->second;
    }
    const TemplateBuilder* FindTemplate(std::string_view name) const {
        const auto it = templates_.find(name);
        return it == templates_.end() ? nullptr : &it->second;
    }

  private:
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::map<std::string, TemplateBuilder, std::less<>> templates_;
};

}  // namespace vz
