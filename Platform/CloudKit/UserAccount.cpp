/*
 * Makes user record names by putting an underscore before 16 random bytes in hexadecimal.
 */
#include "Platform/CloudKit/UserAccount.h"

#include "Platform/CloudKit/Server/SecureRandom.h"

namespace platform::cloudkit {

std::string makeUserRecordName() {
    return "_" + secureRandomHex(16);
}

} // namespace platform::cloudkit
