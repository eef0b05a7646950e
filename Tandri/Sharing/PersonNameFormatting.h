#pragma once

#include "Platform/CloudKit/ShareParticipant.h"

#include <string>

namespace tandri {

// The medium style of a personal name: given name, a space, family name; the
// family name first and no space when either holds CJK script. Blank parts
// are left out; empty when both are blank.
std::string formattedPersonName(const platform::cloudkit::PersonNameComponents& components);

} // namespace tandri
