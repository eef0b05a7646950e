#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"

#include <string>
#include <vector>

namespace tandri {

// The own zone's records a former partner left: the comments not written by
// the member, in order, then every invitation. With a blank member ID no
// author can be told apart, so only comments without an author stay.
std::vector<platform::cloudkit::RecordID>
exPartnerRecordIDs(const std::vector<platform::cloudkit::Record>& comments,
                   const std::vector<platform::cloudkit::Record>& invitations, const std::string& memberID);

} // namespace tandri
