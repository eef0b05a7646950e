#pragma once

namespace tandri {

// What an earlier installation left in iCloud. With lookupFailed the other
// fields may understate what exists.
struct ExistingICloudDataSnapshot {
    // The private "CoupleSpace" zone holds the root "couple-space-root".
    bool hasPrivateRoot = false;
    // That root refers to the user's own share.
    bool rootHasShare = false;
    // Partners' "CoupleSpace" zones this user accepted.
    int acceptedSharedZoneCount = 0;
    bool lookupFailed = false;

    bool operator==(const ExistingICloudDataSnapshot&) const = default;
};

} // namespace tandri
