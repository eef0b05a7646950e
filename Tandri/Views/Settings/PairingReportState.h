#pragma once

namespace tandri {

// The pairing report button: ready, collecting the report, or done with it on the pasteboard.
enum class PairingReportState { idle, collecting, copied };

} // namespace tandri
