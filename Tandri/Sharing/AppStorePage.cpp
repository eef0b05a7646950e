/*
 * Builds the address on the first call and returns a reference to that same string afterwards.
 */
#include "Tandri/Sharing/AppStorePage.h"

namespace tandri {

const std::string& appStorePageURL() {
    static const std::string url = std::string("https://apps.apple.com/cn/app/id") + appStoreAppIdentifier;
    return url;
}

} // namespace tandri
