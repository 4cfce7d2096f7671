#include "platform/system/SystemServices.h"

#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/system/BuildInfo.h"

namespace vz::sys {

std::string CheckUrl(std::string_view url) {
    const size_t colon = url.find(':');
    // The first colon ends the scheme, so ":rest" fails here, while later colons, as in a port,
    // are left alone.
    if (url.empty() || colon == std::string_view::npos || colon == 0)
        return "not a URL (no scheme)";
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(url[0])) return "not a URL (the scheme must start with a letter)";
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return "not a URL (bad character in the scheme)";
    }
    if (colon + 1 == url.size()) return "not a URL (nothing after the scheme)";
    // The cast keeps bytes from 0x80 up, such as UTF-8 text, from turning negative where char is
    // signed and being rejected as control characters.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return "not a URL (space or control character)";
    return {};
}

SystemServices* SystemServices::Of(Device& device) { return device.GetService<SystemServices>(); }

bool SystemServices::OpenURL(std::string_view url) {
    if (const std::string error = CheckUrl(url); !error.empty()) {
        log_.Error("cannot open \"" + std::string(url) + "\": " + error);
        return false;
    }
    return Open(std::string(url));
}

bool SystemServices::OpenStorePage() {
    return HasStoreApp() ? OpenURL(StoreLink()) : OpenURL(StoreWebPage());
}

// Without the sys:: qualifier the name would find this member and recurse forever.
std::string_view SystemServices::AppVersion() const { return sys::AppVersion(); }

RecordingSystem::RecordingSystem(Device& device)
    : RecordingSystem(device.log(), device.settings().file().parent_path()) {}

bool RecordingSystem::SetClipboardText(std::string_view text) {
    clipboard_ = std::string(text);
    clipboardSets_.push_back(clipboard_);
    return true;
}

bool RecordingSystem::Open(const std::string& url) {
    openedUrls_.push_back(url);
    return true;
}

}  // namespace vz::sys
