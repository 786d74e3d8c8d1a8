/*
 * Turns Resolume's JSON text into typed records, checking each value it reads. parseAnswer
 * produces the JSON value, and decodeProduct, decodeLayer or mapClip then picks out the fields.
 * Their lookups rest on field, which tells an absent value from a wrongly typed one; the `where`
 * text passed along names the value in the error. The lookup helpers return pointers or references
 * into the parsed JSON, so it must outlive them; the records hold their own copies.
 */
#include "resolume/resolume_wire.hpp"

namespace ambertide {

namespace {

using nlohmann::json;

enum class Type { String, Number, Boolean, Integer, Object, Array };

const char* typeName(Type type) {
    switch (type) {
    case Type::String:
        return "a string";
    case Type::Number:
        return "a number";
    case Type::Boolean:
        return "a boolean";
    case Type::Integer:
        return "an integer";
    case Type::Object:
        return "an object";
    case Type::Array:
        return "an array";
    }
    return "a value";
}

// Number accepts integers as well, so 1 and 1.0 both pass. Integer refuses 1.0, which the parser
// stores as a float.
bool hasType(const json& value, Type type) {
    switch (type) {
    case Type::String:
        return value.is_string();
    case Type::Number:
        return value.is_number();
    case Type::Boolean:
        return value.is_boolean();
    case Type::Integer:
        return value.is_number_integer();
    case Type::Object:
        return value.is_object();
    case Type::Array:
        return value.is_array();
    }
    return false;
}

[[noreturn]] void wrongType(const std::string& where, Type type) {
    throw ResolumeDecodeError("Unexpected answer from Resolume: \"" + where + "\" is not " +
                              typeName(type));
}

// The key's value when present and not null; a value of another type fails.
const json* field(const json& parent, const char* key, Type type, const std::string& where) {
    auto it = parent.find(key);
    if (it == parent.end() || it->is_null()) {
        return nullptr;
    }
    if (!hasType(*it, type)) {
        wrongType(where, type);
    }
    return &*it;
}

// Null counts as missing: {"id": null} is reported as missing, while {"id": "7"} is reported as
// not an integer.
const json& required(const json& parent, const char* key, Type type, const std::string& where) {
    const json* value = field(parent, key, type, where);
    if (value == nullptr) {
        throw ResolumeDecodeError("Unexpected answer from Resolume: \"" + where + "\" is missing");
    }
    return *value;
}

// The value of a parameter envelope {"id": integer, "value": ...}.
const json* paramValue(const json& parent, const char* key, Type type, const std::string& where) {
    const json* param = field(parent, key, Type::Object, where);
    if (param == nullptr) {
        return nullptr;
    }
    // Called only for its type check: an envelope whose id is not an integer fails the answer, but
    // one without an id is accepted.
    field(*param, "id", Type::Integer, where + ".id");
    return field(*param, "value", type, where + ".value");
}

// A parameter inside a section: parent → section → key.
const json* nestedValue(const json& parent, const char* sectionKey, const char* key, Type type,
                        const std::string& where) {
    // A missing section and a missing parameter both give null. The path grows at each level, so a
    // layer's opacity of the wrong type is reported as "layer.video.opacity.value".
    const json* section = field(parent, sectionKey, Type::Object, where + "." + sectionKey);
    return section == nullptr
               ? nullptr
               : paramValue(*section, key, type, where + "." + sectionKey + "." + key);
}

std::string stringOr(const json* value, std::string fallback) {
    return value != nullptr ? value->get<std::string>() : std::move(fallback);
}

template <typename T> std::optional<T> optionalOf(const json* value) {
    return value != nullptr ? std::optional<T>(value->get<T>()) : std::nullopt;
}

// find() on a value that is not an object reports the key as not found, so without this check an
// array would be blamed for a missing key instead of its own type.
void requireObject(const json& value, const char* what) {
    if (!value.is_object()) {
        wrongType(what, Type::Object);
    }
}

} // namespace

json parseAnswer(const std::string& body) {
    // The last argument turns parser exceptions off; invalid text then comes back as a discarded
    // value, which is tested next.
    auto value = json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        throw ResolumeDecodeError("Unexpected answer from Resolume: not JSON");
    }
    return value;
}

ResolumeProduct decodeProduct(const json& product) {
    requireObject(product, "product");
    // The values fill the record by position, so their order must match ResolumeProduct. Braces
    // evaluate from left to right, so the first bad key in this order is the one reported.
    return {
        required(product, "name", Type::String, "name").get<std::string>(),
        required(product, "major", Type::Integer, "major").get<std::int64_t>(),
        required(product, "minor", Type::Integer, "minor").get<std::int64_t>(),
        required(product, "micro", Type::Integer, "micro").get<std::int64_t>(),
        required(product, "revision", Type::Integer, "revision").get<std::int64_t>(),
    };
}

ClipInfo mapClip(const json& clip) {
    requireObject(clip, "clip");
    ClipInfo info;
    // The one key a clip must have; the rest fall back to a default or stay empty.
    info.id = required(clip, "id", Type::Integer, "clip.id").get<std::int64_t>();
    info.name = stringOr(paramValue(clip, "name", Type::String, "clip.name"), "");
    info.connected =
        stringOr(paramValue(clip, "connected", Type::String, "clip.connected"), "Empty");
    info.position =
        optionalOf<double>(nestedValue(clip, "transport", "position", Type::Number, "clip"));
    // The path lies two plain objects deep, without a parameter envelope, so field is used
    // directly. If either object is absent, filePath stays empty.
    if (const json* video = field(clip, "video", Type::Object, "clip.video")) {
        if (const json* fileinfo = field(*video, "fileinfo", Type::Object, "clip.video.fileinfo")) {
            info.filePath = optionalOf<std::string>(
                field(*fileinfo, "path", Type::String, "clip.video.fileinfo.path"));
        }
    }
    return info;
}

LayerInfo decodeLayer(const json& layer) {
    requireObject(layer, "layer");
    LayerInfo info;
    info.id = required(layer, "id", Type::Integer, "layer.id").get<std::int64_t>();
    info.name = stringOr(paramValue(layer, "name", Type::String, "layer.name"), "");
    const json* bypassed = paramValue(layer, "bypassed", Type::Boolean, "layer.bypassed");
    // A layer that does not report the parameter counts as not bypassed.
    info.bypassed = bypassed != nullptr && bypassed->get<bool>();
    info.opacity =
        optionalOf<double>(nestedValue(layer, "video", "opacity", Type::Number, "layer"));
    info.transitionSeconds =
        optionalOf<double>(nestedValue(layer, "transition", "duration", Type::Number, "layer"));
    info.autopilotTarget =
        optionalOf<std::string>(nestedValue(layer, "autopilot", "target", Type::String, "layer"));
    if (const json* clips = field(layer, "clips", Type::Array, "layer.clips")) {
        // Clips keep the order of the answer. One that cannot be decoded, a null element included,
        // fails the whole layer; an absent list leaves `clips` empty.
        for (const auto& clip : *clips) {
            info.clips.push_back(mapClip(clip));
        }
    }
    return info;
}

} // namespace ambertide
