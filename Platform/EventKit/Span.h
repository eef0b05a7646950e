#pragma once

namespace platform::eventkit {

// Which occurrences of a recurring event a save or removal affects, by the
// platform's raw values.
enum class Span : int {
    thisEvent = 0,
    futureEvents = 1,
};

} // namespace platform::eventkit
