/*
 * Answers clipboard, preference folder and link requests through SDL. The clipboard calls depend
 * on video_, set once in the constructor: without it they return false or an empty string. A
 * refused text, link or preference path is logged with SDL's own message, and the caller gets
 * false or the fallback folder.
 */
#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/system/SystemServices.h"

namespace vz::sys {

SdlSystem::SdlSystem(Log& log, SdlSystemConfig config)
    : SystemServices(log), config_(std::move(config)) {
    // The clipboard belongs to SDL's video part; the window may not exist yet (or ever, in a
    // tool), so hold a reference of our own.
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The parameter log hides the member function of that name here, hence this->.
    if (!video_) this->log().Warning(std::string("system: no clipboard (") + SDL_GetError() + ")");
}

// SDL counts its subsystem references, so this gives back only the one taken in the constructor.
SdlSystem::~SdlSystem() {
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlSystem::SetClipboardText(std::string_view text) {
    if (!video_) return false;
    // SDL reads up to a terminator, which a string_view need not have, so the text is copied
    // first.
    if (SDL_SetClipboardText(std::string(text).c_str()) != 0) {
        log().Warning(std::string("system: clipboard refused the text (") + SDL_GetError() + ")");
        return false;
    }
    return true;
}

std::string SdlSystem::ClipboardText() const {
    if (!video_) return {};
    char* text = SDL_GetClipboardText();  // never null; "" when empty or on failure
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

std::filesystem::path SdlSystem::PreferenceFolder() const {
    // A non-empty VEDIVOZ_PREF_DIR skips SDL's path; set but empty, it counts as unset.
    if (const char* env = std::getenv("VEDIVOZ_PREF_DIR"); env && *env)
        return Settings::DefaultFolder();
    if (char* path = SDL_GetPrefPath(config_.organisation.c_str(), config_.application.c_str())) {
        std::filesystem::path out(path);
        // SDL allocated the buffer, so it is freed once the path has its copy.
        SDL_free(path);
        return out;
    }
    log().Warning(std::string("system: no preference path from SDL (") + SDL_GetError() + ")");
    return Settings::DefaultFolder();
}

bool SdlSystem::HasStoreApp() const { return std::string_view(SDL_GetPlatform()) == "Android"; }

bool SdlSystem::Open(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) {
        log().Warning("system: could not open \"" + url + "\" (" + SDL_GetError() + ")");
        return false;
    }
    return true;
}

}  // namespace vz::sys
