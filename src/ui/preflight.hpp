#pragma once
// The pre-flight list of the settings' Resolume section: what to check before doors open. Pure
// functions of what the show reports, callable from any thread.

#include "core/config.hpp"
#include "core/records.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ambertide {

struct PreflightCheck {
    std::string label;
    bool ok = false;
    std::string detail;

    bool operator==(const PreflightCheck&) const = default;
};

// The composition, both layers and the clear clips pass together, when Resolume validated the
// composition; then the LAN listener with its join address and the phones signed in.
std::vector<PreflightCheck> preflightChecks(const ServerStatus& status, const AppConfig& config,
                                            const std::optional<std::string>& joinAddress,
                                            std::size_t signedInPhones);

// "✓ " or "✗ ", the label and, after " — ", the detail.
std::string preflightLine(const PreflightCheck& check);

} // namespace ambertide
