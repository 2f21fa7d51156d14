#pragma once
// JSON as the library's own tree parser reads it, under the bridge's extra rules: the
// reference that the unit tables and the fuzz targets hold the bridge's own readers to. It
// shares no code with them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace reference {

// The value of any JSON text the library's tree parser takes, or nothing.
std::optional<nlohmann::json> ParseJson(std::string_view text);

// The same under the bridge's extra rules: no byte-order mark, no NUL byte, at most 127 levels.
std::optional<nlohmann::json> AcceptableJson(std::string_view text);

// The compact text of the line's top-level "id", or "null".
std::string RequestId(std::string_view line);

}  // namespace reference
