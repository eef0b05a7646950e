#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Tandri/Settings/AppLanguage.h"

#include <exception>
#include <string>

namespace tandri {

// What the sync and the screens show for a failed cloud call, in the app
// language: a fixed text for a missing schema, full storage or a rejected
// save, else the error's own description; cloud errors end in a line with
// their tag. Never the user's data.
std::string userMessageForCloudKitError(const std::exception& error, AppLanguage language);

// The tag support identifies a failure by: "CKError" and the code, the
// server's message and the request identifier, joined by " · ".
std::string cloudKitErrorSuffix(const platform::cloudkit::CloudError& error);

} // namespace tandri
