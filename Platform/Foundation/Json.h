#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::json {

using Json = nlohmann::json;                // object members kept sorted by key
using OrderedJson = nlohmann::ordered_json; // object members kept in insertion order

// Thrown for text that is not JSON or JSON of the wrong shape; the message
// names what was wrong and where.
class JsonDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class KeyOrder { asInserted, sorted };

// Compact text. Invalid UTF-8 inside texts is replaced, never thrown on.
std::string serialize(const OrderedJson& value, KeyOrder order = KeyOrder::asInserted);
std::string serialize(const Json& value);
// The text as a JSON string at the end of out, as serialize writes it.
void appendString(std::string& out, std::string_view text);

Json parse(std::string_view text);

// Dates travel as seconds since 2001-01-01 00:00:00 UTC.
inline Json encodeDate(Date date) {
    return date.secondsSinceReferenceDate;
}
Date decodeDate(const Json& value, std::string_view context = "date");

// Bytes travel as standard padded Base64.
Json encodeData(const Data& data);
Data decodeData(const Json& value, std::string_view context = "data");

// The member when the object has it and it is not null; else nothing.
const Json* presentMember(const Json& object, std::string_view key);

// Members of an object, failing with a JsonDecodingError naming the key.
const Json& requiredMember(const Json& object, std::string_view key);
std::string requiredString(const Json& object, std::string_view key);
double requiredNumber(const Json& object, std::string_view key);
bool requiredBool(const Json& object, std::string_view key);

} // namespace platform::json
