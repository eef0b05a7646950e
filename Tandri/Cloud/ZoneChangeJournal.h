#pragma once

#include "Tandri/Cloud/ZoneChangeEvent.h"
#include "Tandri/Cloud/ZoneChangeSnapshot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandri {

// What one delta read changed in a snapshot, so a file need not be written
// whole for a few records: the edits and the token they lead to, after the
// token they start from. Entries are appended to a journal beside the
// snapshot file and each is framed by its length and a checksum, so a torn
// or damaged tail reads as absent.
struct ZoneChangeJournalEntry {
    std::optional<platform::Data> fromToken;
    std::vector<ZoneChangeEvent> events;
    platform::Data toToken;

    std::string encoded() const;
    // Applies the events in order and moves the token on.
    void applyTo(ZoneChangeSnapshot& snapshot) const;
};

// Applies the journal's entries in order, each only when it starts from the
// token the snapshot holds by then; the first that does not, or that is torn
// or damaged, ends the journal. So entries written before the snapshot was
// saved whole are never applied to it.
void applyZoneChangeJournal(ZoneChangeSnapshot& snapshot, std::string_view journal);

} // namespace tandri
