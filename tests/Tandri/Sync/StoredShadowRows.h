/*
 * Flattens the stored shadows into one text row each, so that a test can compare the whole table
 * at once and a mismatch prints readable values.
 */
#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/LocalEventShadow.h"

#include <string>
#include <vector>

namespace tandri::test_support {

// Every field of every stored shadow, in store order.
inline std::vector<std::string> storedShadowRows(platform::persistence::ModelContext& context) {
    std::vector<std::string> rows;
    // A shadow without an upload time shows "-" in that place, so it cannot pass for one uploaded
    // at second 0.
    for (const auto& stored : context.fetchToRead(platform::persistence::FetchDescriptor<LocalEventShadow>()))
        rows.push_back(
            stored->id + " " + stored->localEventIdentifier + " " + stored->calendarIdentifier + " " +
            std::to_string(stored->occurrenceStartDate.unixSeconds()) + " " + stored->fingerprint + " " +
            stored->cloudKitRecordName + " " +
            (stored->lastUploadedAt ? std::to_string(stored->lastUploadedAt->unixSeconds()) : "-") +
            (stored->isTombstone ? " tombstone" : ""));
    return rows;
}

} // namespace tandri::test_support
