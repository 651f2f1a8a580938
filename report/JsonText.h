#pragma once
// JSON as the reports write and read it, on nlohmann::json. Written for people as well: the
// outer object one member a line, an array of objects or arrays one element a line, everything
// else on its member's line; text that is not UTF-8 gets U+FFFD for each bad byte. The reader
// takes any bytes, as a report comes back from the user's disk: it ends with false, never an
// exception, on anything that is not JSON or nests too deep.
#include <string>

#include <nlohmann/json.hpp>

namespace Tarvelin {

// Members keep the order they were added in, as a reader of the file expects them.
using JsonObject = nlohmann::ordered_json;

std::string jsonText(const JsonObject& value);

bool parseJson(const std::string& text, nlohmann::json& value);

}  // namespace Tarvelin
