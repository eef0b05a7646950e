#pragma once

// Stands first on the include path of the check beside it: a public header
// that reaches libical fails to compile there.
#error "a public header of the event store includes libical"
