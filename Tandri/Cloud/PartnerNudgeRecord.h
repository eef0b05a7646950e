#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/App/PartnerNudge.h"

namespace tandri {

// A nudge in the recipient's "CoupleSpace" zone; its creation alone fires
// the recipient's subscription for its kind. The subject lives only in the
// record name.
inline constexpr const char* partnerNudgeRecordType = "PartnerNudge";

// A new record named PartnerNudge::recordName under the zone's root, with
// the kind's raw value as "kind" and the alert body as "text", nothing else.
platform::cloudkit::Record makePartnerNudgeRecord(const PartnerNudge& nudge,
                                                  const platform::cloudkit::ZoneID& zoneID,
                                                  const platform::cloudkit::RecordID& parentRecordID);

} // namespace tandri
