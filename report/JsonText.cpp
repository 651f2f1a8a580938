#include "report/JsonText.h"

#include <cstdio>
#include <cstdlib>

namespace Tarvelin {
namespace {

constexpr int DeepestNesting = 32;

// The length of the UTF-8 sequence at text[at], 0 when there is none.
size_t utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool document(JsonValue& value) {
        if (!parse(value, 0)) return false;
        skipSpace();
        return at_ == text_.size();
    }

private:
    bool parse(JsonValue& value, int depth) {
        if (depth > DeepestNesting) return false;
        skipSpace();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '{') return object(value, depth);
        if (c == '[') return array(value, depth);
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return string(value.text);
        }
        if (word("true")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = true;
            return true;
        }
        if (word("false")) {
            value.kind = JsonValue::Kind::Boolean;
            return true;
        }
        if (word("null")) return true;  // the kind a value starts with
        return numberValue(value);
    }
    bool object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        skipSpace();
        if (take('}')) return true;
        do {
            skipSpace();
            std::pair<std::string, JsonValue> member;
            if (at_ >= text_.size() || text_[at_] != '"' || !string(member.first)) return false;
            skipSpace();
            if (!take(':') || !parse(member.second, depth + 1)) return false;
            value.members.push_back(std::move(member));
            skipSpace();
        } while (take(','));
        return take('}');
    }
    bool array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        skipSpace();
        if (take(']')) return true;
        do {
            value.items.emplace_back();
            if (!parse(value.items.back(), depth + 1)) return false;
            skipSpace();
        } while (take(','));
        return take(']');
    }
    bool string(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return false;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = text_[at_++];
                        const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                        if (digit < 0) return false;
                        code = code * 16 + unsigned(digit);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool numberValue(JsonValue& value) {
        const size_t start = at_;
        while (at_ < text_.size() && std::string("+-0123456789.eE").find(text_[at_]) != std::string::npos) ++at_;
        if (at_ == start) return false;
        const std::string digits = text_.substr(start, at_ - start);
        char* end = nullptr;
        value.number = std::strtod(digits.c_str(), &end);
        value.kind = JsonValue::Kind::Number;
        return end == digits.c_str() + digits.size();
    }
    bool word(const char* w) {
        const std::string expected(w);
        if (text_.compare(at_, expected.size(), expected) != 0) return false;
        at_ += expected.size();
        return true;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8Length(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++at;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out + "\"";
}

const JsonValue* JsonValue::find(const std::string& key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

bool parseJson(const std::string& text, JsonValue& value) {
    value = {};
    return Parser(text).document(value);
}

}  // namespace Tarvelin
