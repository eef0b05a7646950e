#pragma once

namespace platform::cloudkit {

// Raw values are the platform's.
enum class SavePolicy : int {
    // The save fails with serverRecordChanged (14) unless the record's change
    // tag is the server's; a new record whose ID exists fails the same way.
    ifServerRecordUnchanged = 0,
    // Only the keys set or removed since the fetch (and a changed parent) are written.
    changedKeys = 1,
    // Every field of the record replaces the server's.
    allKeys = 2,
};

} // namespace platform::cloudkit
