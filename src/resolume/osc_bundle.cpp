/*
 * Builds one OSC bundle with a message per connect and sends it over UDP with liblo. Any failure
 * returns its reason as text, and a message that cannot be added ends the call before anything is
 * sent, so no partial set goes out.
 */
#include "resolume/osc_bundle.hpp"

#include <lo/lo.h>
#include <memory>

namespace ambertide {

std::string oscConnectAddress(int layer, int clip) {
    // Layer 2, clip 3 gives /composition/layers/2/clips/3/connect.
    return "/composition/layers/" + std::to_string(layer) + "/clips/" + std::to_string(clip) +
           "/connect";
}

std::optional<std::string> sendConnectBundle(const std::string& host, int port,
                                             const std::vector<OscConnect>& connects) {
    std::unique_ptr<std::remove_pointer_t<lo_address>, decltype(&lo_address_free)> address(
        lo_address_new(host.c_str(), std::to_string(port).c_str()), lo_address_free);
    if (!address) {
        return "cannot address " + host;
    }
    // The bundle owns its messages once they are added.
    std::unique_ptr<std::remove_pointer_t<lo_bundle>, decltype(&lo_bundle_free_recursive)> bundle(
        lo_bundle_new(LO_TT_IMMEDIATE), lo_bundle_free_recursive);
    for (const auto& connect : connects) {
        lo_message message = lo_message_new();
        lo_message_add_int32(message, 1); // a press; Arena connects on it
        if (lo_bundle_add_message(bundle.get(),
                                  oscConnectAddress(connect.layer, connect.clip).c_str(),
                                  message) != 0) {
            // The bundle did not take this message, so it is freed here; the earlier ones go with
            // the bundle.
            lo_message_free(message);
            return std::string("the bundle could not be built");
        }
    }
    if (lo_send_bundle(address.get(), bundle.get()) < 0) {
        // The error text is held by the address, so it is copied before that is freed.
        const char* reason = lo_address_errstr(address.get());
        return reason != nullptr && *reason != '\0' ? std::string(reason)
                                                    : std::string("the datagram was not sent");
    }
    return std::nullopt;
}

} // namespace ambertide
