/*
 * Parses JSON text by recursive descent into a tree of value objects and looks members up in it.
 * parse() runs one parser, whose functions share the cursor at and move it forward over what they
 * accept. On an error they stop where they are and set failed or return false, so the cursor gives
 * the error offset. Lookups that find nothing return a reference to one shared null value, so they
 * can be chained without checks.
 */
#include "tools/json_reader.h"

#include <cstdlib>

namespace json {

value::value() = default;
value::~value() = default;
value::value(const value&) = default;
value::value(value&&) noexcept = default;
value& value::operator=(const value&) = default;
value& value::operator=(value&&) noexcept = default;

namespace {

// Has no fields or items, so looking something up in it gives none again: v["a"]["b"] is null when
// "a" is missing.
const value none{};

struct parser {
    // A view, so the text must outlive the parser.
    std::string_view t;
    std::size_t at = 0;
    bool failed = false;

    void ws() {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\n' || t[at] == '\r' || t[at] == '\t'))
            ++at;
    }
    bool eat(char c) {
        ws();
        if (at < t.size() && t[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Does not check what follows the word: for "truex" it accepts "true", and the caller then
    // fails on the "x".
    bool word(std::string_view w) {
        if (t.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }
    // The flag is needed because the null value returned here is also what a valid "null" gives.
    value fail() {
        failed = true;
        return {};
    }

    bool hex4(unsigned& out) {
        // Tested up front so that the loop can read four characters without further checks.
        if (at + 4 > t.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t[at++];
            unsigned d = c >= '0' && c <= '9'   ? unsigned(c - '0')
                         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                : 16;
            if (d == 16) return false;
            out = out * 16 + d;
        }
        return true;
    }

    bool string_body(std::string& out) {
        if (!eat('"')) return false;
        while (at < t.size()) {
            char c = t[at++];
            if (c == '"') return true;
            // Control characters must be escaped. Without the cast, bytes from 0x80 up would be
            // negative where char is signed and be refused too.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= t.size()) return false;
            char e = t[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned u = 0;
                if (!hex4(u)) return false;
                if (u <= 0xff) {
                    out += static_cast<char>(u);
                } else if (u < 0x800) {
                    out += static_cast<char>(0xc0 | u >> 6);
                    out += static_cast<char>(0x80 | (u & 0x3f));
                } else {
                    out += static_cast<char>(0xe0 | u >> 12);
                    out += static_cast<char>(0x80 | (u >> 6 & 0x3f));
                    out += static_cast<char>(0x80 | (u & 0x3f));
                }
                break;
            }
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    value parse_value(int depth) {
        // Limits the recursion, and so the stack used, on deeply nested input. The outermost value
        // has depth 0.
        if (depth > 64) return fail();
        ws();
        if (at >= t.size()) return fail();
        value v;
        char c = t[at];
        if (c == '{') {
            ++at;
            v.kind = value::object;
            // The empty object is handled here because the loop below demands a member after the
            // brace and after each comma; this also refuses a trailing comma.
            if (eat('}')) return v;
            do {
                std::string key;
                ws();
                if (!string_body(key) || !eat(':')) return fail();
                value field_value = parse_value(depth + 1);
                if (failed) return {};
                // A repeated key is kept as a second member; operator[] finds the first, and
                // keys() lists both.
                v.fields.push_back({std::move(key), std::move(field_value)});
            } while (eat(','));
            if (!eat('}')) return fail();
        } else if (c == '[') {
            ++at;
            v.kind = value::array;
            if (eat(']')) return v;
            do {
                value item = parse_value(depth + 1);
                if (failed) return {};
                v.items.push_back(std::move(item));
            } while (eat(','));
            if (!eat(']')) return fail();
        } else if (c == '"') {
            v.kind = value::string;
            if (!string_body(v.s)) return fail();
        } else if (word("true") || word("false")) {
            v.kind = value::boolean;
            // c still holds the first letter, although word() has moved the cursor past it.
            v.b = c == 't';
        } else if (word("null")) {
            v.kind = value::null;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Copied because strtod needs a terminating NUL, which a view does not promise. The
            // loop gathers characters loosely and strtod judges them: for "1-2" it stops at the
            // "-", so the value is refused.
            std::string digits;
            while (at < t.size() &&
                   std::string_view("+-0123456789.eE").find(t[at]) != std::string_view::npos)
                digits += t[at++];
            char* end = nullptr;
            v.kind = value::number;
            v.n = std::strtod(digits.c_str(), &end);
            if (*end != '\0') return fail();
        } else {
            return fail();
        }
        return v;
    }
};

} // namespace

const value& value::operator[](std::string_view key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return none;
}

const value& value::operator[](std::size_t i) const {
    // A value that is no array has no items, so each index gives the null value.
    return i < items.size() ? items[i] : none;
}

// Tells a missing key from one whose value is null, which operator[] cannot: both read as null
// there.
bool value::has(std::string_view key) const {
    for (const auto& f : fields)
        if (f.first == key) return true;
    return false;
}

std::vector<std::string> value::keys() const {
    std::vector<std::string> k;
    for (const auto& f : fields)
        k.push_back(f.first);
    return k;
}

std::optional<value> parse(std::string_view text, std::size_t* error_at) {
    parser p{text};
    value v = p.parse_value(0);
    p.ws();
    // Anything but white space after the value is an error too: "1 2" fails with offset 2. On
    // success *error_at is left as it was.
    if (p.failed || p.at != text.size()) {
        if (error_at) *error_at = p.at;
        return std::nullopt;
    }
    return v;
}

} // namespace json
