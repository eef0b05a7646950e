/*
 * Turns JSON values into compact text and back, and reads typed fields out of parsed objects.
 * Parsing rewraps the library's failures as JsonDecodingError, and the decode and required
 * functions report a wrong shape with the same type. The required readers for text, numbers and
 * Booleans fetch through requiredMember first and check the type before converting. No state is
 * kept between calls.
 */
#include "Platform/Foundation/Json.h"

#include "Platform/Foundation/Base64.h"

namespace platform::json {

std::string serialize(const OrderedJson& value, KeyOrder order) {
    // Converting to Json sorts the keys at every depth, because its objects are sorted maps; the
    // price is a copy of the whole tree.
    if (order == KeyOrder::sorted)
        return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string serialize(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Runs of plain ASCII, most of a page's HTML, are copied whole, where the
// general encoder goes byte by byte. A run of other bytes goes to that
// encoder, which replaces what is not UTF-8.
void appendString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t plain = at;
        while (plain < text.size()) {
            const auto c = static_cast<unsigned char>(text[plain]);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                break;
            ++plain;
        }
        out.append(text.substr(at, plain - at));
        at = plain;
        if (at == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            std::size_t end = at;
            // The run is taken to its end so that no multi-byte character is split between two
            // encoder calls, which would turn valid text into replacement characters.
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
                ++end;
            const std::string encoded = serialize(OrderedJson(std::string(text.substr(at, end - at))));
            // The encoder returns a quoted string, so the copy starts at index 1 and takes two
            // characters fewer; this function writes the outer quotes itself.
            out.append(encoded, 1, encoded.size() - 2);
            at = end;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++at;
        }
    }
    out += '"';
}

// A number beyond every double is no parse error to the parser, but it is
// text this system cannot read all the same.
Json parse(std::string_view text) {
    try {
        // A number such as 1e999 raises out_of_range, not parse_error, which is why the handler
        // catches the library's base exception.
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw JsonDecodingError(std::string("invalid JSON: ") + error.what());
    }
}

Date decodeDate(const Json& value, std::string_view context) {
    if (!value.is_number())
        throw JsonDecodingError(std::string(context) + ": expected a number of seconds since 2001");
    return Date{value.get<double>()};
}

Json encodeData(const Data& data) {
    return base64Encode(data);
}

Data decodeData(const Json& value, std::string_view context) {
    if (!value.is_string())
        throw JsonDecodingError(std::string(context) + ": expected Base64 text");
    auto data = base64Decode(value.get_ref<const std::string&>());
    if (!data)
        throw JsonDecodingError(std::string(context) + ": invalid Base64");
    return *data;
}

// The pointer leads into object, so it holds only while that member stays in place.
const Json* presentMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A null member is returned, not refused; the typed readers below then reject it by their type
// checks. The reference must not outlive object.
const Json& requiredMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        throw JsonDecodingError("expected an object holding \"" + std::string(key) + "\"");
    const auto found = object.find(key);
    if (found == object.end())
        throw JsonDecodingError("missing key \"" + std::string(key) + "\"");
    return *found;
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json& member = requiredMember(object, key);
    if (!member.is_string())
        throw JsonDecodingError("\"" + std::string(key) + "\": expected text");
    return member.get<std::string>();
}

double requiredNumber(const Json& object, std::string_view key) {
    const Json& member = requiredMember(object, key);
    if (!member.is_number())
        throw JsonDecodingError("\"" + std::string(key) + "\": expected a number");
    // Integers pass the check as well, so 3 is read as 3.0.
    return member.get<double>();
}

bool requiredBool(const Json& object, std::string_view key) {
    const Json& member = requiredMember(object, key);
    if (!member.is_boolean())
        throw JsonDecodingError("\"" + std::string(key) + "\": expected a Boolean");
    return member.get<bool>();
}

} // namespace platform::json
