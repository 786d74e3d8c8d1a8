#pragma once
// A LAN delivery: the message with photo a phone posts, checked in a fixed order, and the answer
// for each way handing it to the show can fail. Pure functions, safe from any thread.

#include "core/config.hpp"
#include "core/enums.hpp"
#include "http/http_message.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace ambertide {

struct DeliveryRequest {
    std::string message; // trimmed, 1 to 1000 UTF-16 code units
    CardLayout layout = CardLayout::Auto;
    std::optional<std::string> photoFilename;
    std::optional<std::string> photoMimeType; // as sent, not lower-cased
    std::optional<std::string> photoData;

    bool operator==(const DeliveryRequest&) const = default;
};

struct DeliveryResult {
    std::string id; // the new queue item's id

    bool operator==(const DeliveryResult&) const = default;
};

// Said when a delivery arrives while the show is shutting down: nothing was stored.
inline constexpr const char* SHOW_STOPPING_MESSAGE =
    "The show is shutting down. Send the message again in a moment.";

// Everything above a photo of the largest size is multipart framing and the other fields.
inline constexpr std::int64_t DELIVERY_OVERHEAD_BYTES = 2097152;

// The delivery to hand to the show, or the refusal to answer with.
std::variant<DeliveryRequest, HTTPResponse> checkDelivery(const HTTPRequest& request,
                                                          const AppConfig& config);

// 202 with the new item's id; an empty id means nothing was stored and is never acknowledged.
HTTPResponse deliveryAccepted(const DeliveryResult& result);
// A ShowError by its status, an unusable photo 415, anything else 500; the failure's own text.
HTTPResponse deliveryFailed(const std::exception_ptr& error);

} // namespace ambertide
