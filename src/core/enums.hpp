#pragma once
// Enumerations of the show with their fixed text forms, used in the database, in JSON and in
// configuration patches.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace ambertide {

enum class QueueItemStatus { Queued, Live, Canceled, Expired, Deleted, Failed, Held };
enum class CardLayout { Auto, Side, Stacked };
enum class SurfaceId { Wall, Screen };
enum class ResolumeState { Connecting, Connected, Unreachable, Invalid };
enum class TriggerMode { Rest, Osc, OscBundle };
enum class TextOutline { Stroke, Shadow, None };
enum class QueueOrdering { Newest, Oldest };
// Where a message was written: at the desk or on a staff phone.
enum class MessageSource { Desk, Phone };

// A waiting item may still be sent, edited or deleted: queued, or failed and ready for a retry.
// A held item waits for approval instead: it is rendered, never staged, sent or autoplayed.
constexpr bool isWaiting(QueueItemStatus status) {
    return status == QueueItemStatus::Queued || status == QueueItemStatus::Failed;
}

template <class E> struct EnumTexts;

template <> struct EnumTexts<QueueItemStatus> {
    static constexpr std::array<std::pair<QueueItemStatus, std::string_view>, 7> values{{
        {QueueItemStatus::Queued, "queued"},
        {QueueItemStatus::Live, "live"},
        {QueueItemStatus::Canceled, "canceled"},
        {QueueItemStatus::Expired, "expired"},
        {QueueItemStatus::Deleted, "deleted"},
        {QueueItemStatus::Failed, "failed"},
        {QueueItemStatus::Held, "held"},
    }};
};
template <> struct EnumTexts<CardLayout> {
    static constexpr std::array<std::pair<CardLayout, std::string_view>, 3> values{{
        {CardLayout::Auto, "auto"},
        {CardLayout::Side, "side"},
        {CardLayout::Stacked, "stacked"},
    }};
};
template <> struct EnumTexts<SurfaceId> {
    static constexpr std::array<std::pair<SurfaceId, std::string_view>, 2> values{{
        {SurfaceId::Wall, "wall"},
        {SurfaceId::Screen, "screen"},
    }};
};
template <> struct EnumTexts<ResolumeState> {
    static constexpr std::array<std::pair<ResolumeState, std::string_view>, 4> values{{
        {ResolumeState::Connecting, "connecting"},
        {ResolumeState::Connected, "connected"},
        {ResolumeState::Unreachable, "unreachable"},
        {ResolumeState::Invalid, "invalid"},
    }};
};
template <> struct EnumTexts<TriggerMode> {
    static constexpr std::array<std::pair<TriggerMode, std::string_view>, 3> values{{
        {TriggerMode::Rest, "rest"},
        {TriggerMode::Osc, "osc"},
        {TriggerMode::OscBundle, "osc-bundle"},
    }};
};
template <> struct EnumTexts<TextOutline> {
    static constexpr std::array<std::pair<TextOutline, std::string_view>, 3> values{{
        {TextOutline::Stroke, "stroke"},
        {TextOutline::Shadow, "shadow"},
        {TextOutline::None, "none"},
    }};
};
template <> struct EnumTexts<QueueOrdering> {
    static constexpr std::array<std::pair<QueueOrdering, std::string_view>, 2> values{{
        {QueueOrdering::Newest, "newest"},
        {QueueOrdering::Oldest, "oldest"},
    }};
};

template <> struct EnumTexts<MessageSource> {
    static constexpr std::array<std::pair<MessageSource, std::string_view>, 2> values{{
        {MessageSource::Desk, "desk"},
        {MessageSource::Phone, "phone"},
    }};
};

template <class E> constexpr std::string_view toText(E value) {
    for (const auto& [v, text] : EnumTexts<E>::values) {
        if (v == value) {
            return text;
        }
    }
    return {};
}

// The case whose text form is exactly `text`, if any.
template <class E> constexpr std::optional<E> enumFromText(std::string_view text) {
    for (const auto& [v, t] : EnumTexts<E>::values) {
        if (t == text) {
            return v;
        }
    }
    return std::nullopt;
}

// Readers name their own fallback for text that matches no case.
template <class E> constexpr E fromText(std::string_view text, E fallback) {
    return enumFromText<E>(text).value_or(fallback);
}

} // namespace ambertide
