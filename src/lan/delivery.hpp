#pragma once
// A LAN delivery: the message with photo a phone posts, checked in a fixed order, and the answer
// for each way handing it to the show can fail. Pure functions, safe from any thread.

#include "core/config.hpp"
#include "core/records.hpp"
#include "http/http_message.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace ambertide {

// Everything above a photo of the largest size is multipart framing and the other fields.
inline constexpr std::int64_t DELIVERY_OVERHEAD_BYTES = 2097152;

// The delivery to hand to the show, or the refusal to answer with.
std::variant<DeliveryRequest, HTTPResponse> checkDelivery(const HTTPRequest& request,
                                                          const AppConfig& config);

// Photos from this size wait for intake on disk; smaller ones cost little memory.
inline constexpr std::size_t SPILLED_FROM_BYTES = 1048576;

// Moves a large photo out of memory into a file of `folder` for the wait for intake; left in
// memory when the file cannot be written.
void spillPhoto(DeliveryRequest& delivery, const std::string& folder);

// 202 with the new item's id; an empty id means nothing was stored and is never acknowledged.
HTTPResponse deliveryAccepted(const DeliveryResult& result);
// A ShowError by its status, an unusable photo 415, anything else 500; the failure's own text.
HTTPResponse deliveryFailed(const std::exception_ptr& error);

} // namespace ambertide
