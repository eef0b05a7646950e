#pragma once

#include <string>

namespace tandri {

// The public lookup site for Chinese internet-content-provider filings,
// linked beside the app's filing number.
const std::string& icpFilingLookupURL();
// The app's filing number there.
const std::string& icpFilingNumber();

} // namespace tandri
