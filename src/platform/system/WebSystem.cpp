/*
 * Carries system requests from C++ to the page's JavaScript through small EM_JS functions. Strings
 * cross as zero-terminated UTF-8 pointers, which UTF8ToString turns into JavaScript strings.
 * Persist calls a hook on Module and does nothing when the page has not installed one.
 */
#include "platform/system/WebSystem.h"

#include <emscripten.h>

#include "platform/engine/Log.h"

namespace vz::sys {
namespace {

// clang-format off
EM_JS(int, vz_web_clipboard_set, (const char* text), {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(() => {});
    return 1;
});
// clang-format on

// clang-format off
EM_JS(int, vz_web_open_url, (const char* url), {
    const w = window.open(UTF8ToString(url), '_blank', 'noopener');
    return w === null ? 0 : 1;
});
// clang-format on

// clang-format off
EM_JS(int, vz_web_is_android, (), { return / Android /.test(navigator.userAgent) ? 1 : 0; });
// clang-format on

// clang-format off
EM_JS(void, vz_web_persist, (), {
    if (Module.vzPersist) Module.vzPersist();
});
// clang-format on

}  // namespace

std::filesystem::path WebSystem::StorageFolder() { return "/prefs"; }

void WebSystem::Persist() { vz_web_persist(); }

// True means only that the write was started: writeText finishes later, and its rejection is
// swallowed in the JavaScript.
bool WebSystem::SetClipboardText(std::string_view text) {
    // Stored before the attempt, so ClipboardText returns this text even when the page has no
    // clipboard. The copy also supplies the terminating zero that a string_view need not have.
    clipboard_ = std::string(text);
    if (!vz_web_clipboard_set(clipboard_.c_str())) {
        log().Warning("system: this page has no clipboard (it needs https or localhost)");
        return false;
    }
    return true;
}

bool WebSystem::HasStoreApp() const { return vz_web_is_android() != 0; }

bool WebSystem::Open(const std::string& url) {
    if (!vz_web_open_url(url.c_str())) {
        log().Warning("system: the browser did not open \"" + url + "\" (pop-ups blocked?)");
        return false;
    }
    return true;
}

}  // namespace vz::sys
