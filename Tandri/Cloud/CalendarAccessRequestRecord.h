#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Tandri/Model/CalendarAccessRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandri {

// A history request travels as an "EventInvitation" record in the zone of
// the owner whose history is asked for; its name's prefix alone marks it.
inline constexpr std::string_view historyAccessRequestRecordNamePrefix = "history-access-request:";
inline constexpr const char* historyAccessRequestTitle = "Kovalt History Access Request";

bool isHistoryAccessRequestRecordName(std::string_view recordName);

// The request's record name, else its id, with the prefix put in front unless it is there already.
std::string calendarAccessRequestRecordName(const CalendarAccessRequest& request);

// One ID per request in the zone, repeats dropped: the existence look-up before an upsert.
std::vector<platform::cloudkit::RecordID>
calendarAccessRequestRecordIDs(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                               const platform::cloudkit::ZoneID& zoneID);

// Fills the server copy (see RecordWriting.h) or a new "EventInvitation"
// record: the requester as creator, the owner as invitee, the fixed title
// and an all-day flag.
platform::cloudkit::Record
makeCalendarAccessRequestRecord(const CalendarAccessRequest& request,
                                const platform::cloudkit::ZoneID& zoneID,
                                const std::optional<platform::cloudkit::RecordID>& parentRecordID,
                                std::optional<platform::cloudkit::Record> existing);

// A new request in no context, its id the record name without the prefix,
// its record name the whole name and no source (the fetch stamps the zone
// it came from). Throws CloudKitRecordMappingError.missingField for the
// first required field that is absent, of another kind or a date that is
// not finite. A record from the partner is data: a requester field that
// names another member than the record's creator reads as the creator, and
// an answer that the owner did not write last reads as "pending".
std::shared_ptr<CalendarAccessRequest>
calendarAccessRequestFromRecord(const platform::cloudkit::Record& record);

} // namespace tandri
