/*
 * Holds the part of the advertising client that does not depend on where adverts come from: the
 * key check, the accepted state and the enabled kinds. Initialize stores the key and kinds before
 * it calls OnInitialized, so an override can already ask enabled(). A rejected key clears what an
 * earlier accepted call stored.
 */
#include "platform/ads/AdsClient.h"

#include <algorithm>

#include "platform/engine/Device.h"
#include "platform/engine/Log.h"

namespace vz::ads {

const char* KindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::RewardedVideo:
            return "rewarded video";
    }
    return "?";
}

std::string CheckAppKey(std::string_view key) {
    constexpr size_t kLength = 48;
    if (key.size() != kLength)
        return "advertising key must be 48 lowercase hexadecimal characters, got " +
               std::to_string(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            // Show printable characters; anything else by its code, so a log stays readable.
            const std::string shown = (c >= 0x20 && c < 0x7f)
                                          ? "'" + std::string(1, c) + "'"
                                          : "byte " + std::to_string(static_cast<unsigned char>(c));
            // Positions count from 1, so a bad first character is reported as character 1.
            return "advertising key must be 48 lowercase hexadecimal characters, character " +
                   std::to_string(i + 1) + " is " + shown;
        }
    }
    return {};
}

AdsClient* AdsClient::Of(Device& device) { return device.GetService<AdsClient>(); }

bool AdsClient::Initialize(std::string_view appKey, const std::vector<AdKind>& kinds) {
    if (const std::string error = CheckAppKey(appKey); !error.empty()) {
        log_.Error("ads: " + error);
        // OnInitialized is not called on this path; enabled() turning false for both kinds is what
        // tells a subclass that adverts are off.
        initialized_ = false;
        kinds_.clear();
        appKey_.clear();
        return false;
    }
    initialized_ = true;
    appKey_ = std::string(appKey);
    kinds_ = kinds;
    OnInitialized();
    return true;
}

bool AdsClient::enabled(AdKind kind) const {
    return initialized_ && std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end();
}

}  // namespace vz::ads
