#pragma once

#include "Platform/Foundation/Data.h"

namespace platform::cloudkit {

// Where a zone change fetch left off. Opaque: its bytes are its archive, so a
// token kept in a file resumes after a restart of the app and of the cloud.
// A token from before its zone was deleted never resumes (changeTokenExpired).
struct ServerChangeToken {
    Data bytes;

    bool operator==(const ServerChangeToken&) const = default;
};

} // namespace platform::cloudkit
