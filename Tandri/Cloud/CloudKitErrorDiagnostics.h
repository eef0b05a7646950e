#pragma once

#include "Platform/CloudKit/CloudError.h"

#include <exception>
#include <string>

namespace tandri {

// The text after "error=" in every cloud log line: domain, code, localized
// description, then for a cloud error its code name, user info and per-item
// errors. Takes any error; cannot fail.
std::string diagnosticTextForCloudKitError(const std::exception& error);

// One user-info entry as the diagnostic text writes it; the HTTP headers
// entry shows only the server's request identifier, or "missing".
std::string userInfoEntryText(const std::string& key, const platform::cloudkit::UserInfoValue& value);

} // namespace tandri
