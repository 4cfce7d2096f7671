#include "platform/net/RejoinPass.h"

#include "platform/engine/Settings.h"
#include "platform/net/ServiceChecks.h"

namespace vz::net {

namespace {
/// The service's tickets are 32 lowercase hex digits; anything else in the file is not one.
bool TicketShaped(const std::string& t) {
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

void StoreRejoinPass(Settings& settings, const RejoinPass& pass) {
    if (pass.room.empty() || !TicketShaped(pass.ticket)) return ForgetRejoinPass(settings);
    settings.SetString(kRejoinRoomKey, pass.room);
    settings.SetString(kRejoinTicketKey, pass.ticket);
    if (!pass.address.empty())
        settings.SetString(kRejoinAddressKey, pass.address);
    else if (settings.HasKey(kRejoinAddressKey))
        settings.DeleteKey(kRejoinAddressKey);
}

std::optional<RejoinPass> StoredRejoinPass(const Settings& settings) {
    RejoinPass pass;
    pass.room = settings.GetString(kRejoinRoomKey);
    pass.ticket = settings.GetString(kRejoinTicketKey);
    if (pass.room.empty() || !TicketShaped(pass.ticket)) return std::nullopt;
    // An address that is not one is dropped: the seat is then looked for where the device
    // usually dials.
    pass.address = settings.GetString(kRejoinAddressKey);
    if (!ParseServiceAddress(pass.address)) pass.address.clear();
    return pass;
}

void ForgetRejoinPass(Settings& settings) {
    if (settings.HasKey(kRejoinRoomKey)) settings.DeleteKey(kRejoinRoomKey);
    if (settings.HasKey(kRejoinTicketKey)) settings.DeleteKey(kRejoinTicketKey);
    if (settings.HasKey(kRejoinAddressKey)) settings.DeleteKey(kRejoinAddressKey);
}

}  // namespace vz::net
