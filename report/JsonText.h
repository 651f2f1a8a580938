#pragma once
// Just enough JSON for the read reports: a quoted string for writing one, and a reader for
// reading one back. A report comes back from the user's disk, so the reader takes any bytes:
// it ends with false, never worse, on anything that is not JSON or nests too deep.
#include <string>
#include <utility>
#include <vector>

namespace Tarvelin {

// text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& text);

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member named key of an object, else null.
    const JsonValue* find(const std::string& key) const;
};

bool parseJson(const std::string& text, JsonValue& value);

}  // namespace Tarvelin
