#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Whether products and shipments are loaded from a connection.
struct IntegrationLoad {
    bool Products = true;
    bool Shipments = true;

    bool operator==(const IntegrationLoad&) const = default;
};

// The load choices of every connection: runtime/profile/integration-loads.json, one object
// {key: {"products": flag, "shipments": flag}}. Whatever cannot be read counts as both on;
// a write that fails leaves the choices unstored and says nothing. Writes in this process
// are serialised, so two connections made at once both keep their choices.
class IntegrationLoads {
  public:
    static constexpr std::string_view kFile = "runtime/profile/integration-loads.json";
    static constexpr size_t kMaxBytes = 65'536;

    static IntegrationLoad Read(const std::string& key);
    static void Write(const std::string& key, const IntegrationLoad& load);
    // The whole file as an object; a new empty one when it is missing, 65,536 bytes or
    // longer, not a JSON object, a link or unreadable.
    static JsonValue Root();
};

}  // namespace daduz
