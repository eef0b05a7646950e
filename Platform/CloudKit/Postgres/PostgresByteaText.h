#pragma once

#include "Platform/Foundation/Data.h"

#include <pqxx/pqxx>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::cloudkit {

// A bytea value as the database sends it in a text result, read into the
// bytes it holds in one pass: the hex form ("\x" and two digits a byte) is
// decoded straight into its bytes, without the library's copy of its own;
// the escape form (a server set to that output) is read too. Thrown:
// PostgresByteaError for text that is neither.
class PostgresByteaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PostgresByteaText {

Data data(std::string_view text);
std::string text(std::string_view text);

inline Data data(const pqxx::field& field) {
    return data(std::string_view(field.c_str(), field.size()));
}
inline std::string text(const pqxx::field& field) {
    return text(std::string_view(field.c_str(), field.size()));
}

} // namespace PostgresByteaText

} // namespace platform::cloudkit
