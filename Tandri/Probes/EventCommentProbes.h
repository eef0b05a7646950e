#pragma once

#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

using ProbeMirrors = MirrorList;

// The live stored mirrors of the title, the partner's too, in the store's order.
ProbeMirrors persistedMirrorsTitled(const std::string& title, const ProbeMirrors& storedMirrors);
// The list as it is without an index; else, ordered by start, the one at the
// index or none past the end.
ProbeMirrors selectMirrorOccurrence(ProbeMirrors mirrors, std::optional<std::int64_t> index);
// Display mirrors of the user's occurrences of the title in the selected
// calendars within a week of now.
ProbeMirrors eventKitMirrorsTitled(const std::string& title, const LaunchArgumentProbeContext& context);

// The event comment steps; each writes one line and catches its own errors.
// The edit and delete report what the store holds after a completed sync, and
// fail when that sync did not complete or the store cannot be read back.
void addEventComment(const std::string& body, const std::string& title,
                     std::optional<std::int64_t> occurrence, const LaunchArgumentProbeContext& context);
void editEventComment(const std::string& oldBody, const std::string& newBody, const std::string& title,
                      const LaunchArgumentProbeContext& context);
void deleteEventComment(const std::string& body, const std::string& title,
                        const LaunchArgumentProbeContext& context);
void eventComments(const std::string& title, std::optional<std::int64_t> occurrence,
                   const LaunchArgumentProbeContext& context);

} // namespace tandri
