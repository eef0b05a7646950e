#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::cloudkit {

// What enrols a device: the server's address, a single-use code and the
// SHA-256 of the server's public key, which the device then trusts alone; a
// server with a certificate from a public authority gives no pin and is
// checked against the system's authorities.
// "https://HOST:PORT/enrol#code=CODE&pin=PIN": the secrets sit in the
// fragment, which no HTTP request carries.
struct EnrolmentLink {
    std::string host;
    int port = 443;
    std::string code;
    std::optional<std::string> publicKeyPin; // 64 lower-case hex digits

    std::string text() const;
    // The server's origin, "https://HOST:PORT".
    std::string origin() const;
    // None for text that is not such a link (surrounding blanks are ignored).
    static std::optional<EnrolmentLink> parse(std::string_view text);
};

} // namespace platform::cloudkit
