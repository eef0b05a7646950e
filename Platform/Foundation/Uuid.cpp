/*
 * Makes random UUIDs as text through libuuid.
 */
#include "Platform/Foundation/Uuid.h"

#include <uuid/uuid.h>

namespace platform {

std::string makeUuidString() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    // 36 characters and the terminating NUL.
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

} // namespace platform
