#pragma once

#include "Platform/Foundation/Json.h"

#include <optional>
#include <string>

namespace tandri {

// The name of the record whose creation caused a query push (a comment or a
// nudge); none for a database push and for anything that is not a cloud push.
std::optional<std::string> queryNotificationRecordName(const platform::json::Json& userInfo);

} // namespace tandri
