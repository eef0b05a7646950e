/*
 * Builds a nudge's record from its kind, subject and text, starting from a new record each time
 * rather than a fetched one.
 */
#include "Tandri/Cloud/PartnerNudgeRecord.h"

#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

platform::cloudkit::Record makePartnerNudgeRecord(const PartnerNudge& nudge,
                                                  const platform::cloudkit::ZoneID& zoneID,
                                                  const platform::cloudkit::RecordID& parentRecordID) {
    // The name depends on kind and subject alone, so two nudges that differ only in text get the
    // same record ID.
    auto record =
        recordToFill(std::nullopt, partnerNudgeRecordType,
                     {PartnerNudge::recordName(nudge.kind, nudge.subjectID), zoneID}, parentRecordID);
    record.set("kind", std::string(rawValue(nudge.kind)));
    record.set("text", nudge.text);
    return record;
}

} // namespace tandri
