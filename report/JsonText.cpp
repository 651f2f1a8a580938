/*
 * Turns a JSON value into report text and reads such text back. Writing walks the value
 * recursively, choosing for each container whether it spreads over lines, and appends to one
 * shared string. Reading hands the text to the library's parser with a callback that watches the
 * nesting.
 */
#include "report/JsonText.h"

namespace Tarvelin {
namespace {

constexpr int DeepestNesting = 32;

std::string scalarText(const JsonObject& value) {
    // The library's default error handler would throw on a string that is not UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool breaksIntoLines(const JsonObject& value, int depth) {
    if (value.is_object()) return depth == 0;
    if (!value.is_array() || value.empty()) return false;
    for (const JsonObject& item : value)
        if (item.is_structured()) return true;
    return false;
}

void write(const JsonObject& value, int depth, std::string& out) {
    const bool object = value.is_object();
    if (!value.is_structured()) {
        out += scalarText(value);
        return;
    }
    // Without this case an empty outer object would come out as braces around a blank line.
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    const bool lines = breaksIntoLines(value, depth);
    // Elements stand one step deeper than their closing bracket: at depth 1, four spaces against
    // two.
    const std::string indent(size_t(depth + 1) * 2, ' ');
    // An object on one line has a space inside its braces, an array none: { "bad": [5, 6] }.
    const char* inside = lines ? "\n" : object ? " " : "";
    out += object ? "{" : "[";
    out += inside;
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
        if (!first) out += lines ? ",\n" : ", ";
        first = false;
        if (lines) out += indent;
        // Keys need the same quotes, escapes and replaced bytes as string values.
        if (object) out += scalarText(JsonObject(item.key())) + ": ";
        write(item.value(), depth + 1, out);
    }
    if (lines) out += "\n" + std::string(size_t(depth) * 2, ' ');
    else out += inside;
    out += object ? "}" : "]";
}

}  // namespace

std::string jsonText(const JsonObject& value) {
    std::string out;
    write(value, 0, out);
    return out + "\n";
}

bool parseJson(const std::string& text, nlohmann::json& value) {
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t depthCheck = [&tooDeep](int depth, nlohmann::json::parse_event_t,
                                                                    nlohmann::json&) {
        // The flag stays set, so everything after the first element that is too deep is refused as
        // well.
        if (depth > DeepestNesting) tooDeep = true;
        return !tooDeep;
    };
    value = nlohmann::json::parse(text, depthCheck, /*allow_exceptions=*/false);
    return !tooDeep && !value.is_discarded();
}

}  // namespace Tarvelin
