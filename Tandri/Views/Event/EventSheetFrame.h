#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Sync/SyncPhase.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// What both event sheets share: "Event" in a navigation stack with Done, the
// sections in a list on the page background that pulls to sync at once, and
// on opening a sync when the last one is at least a minute old.
platform::ui::Node eventSheetFrame(platform::ui::ViewContext& context,
                                   std::vector<platform::ui::Node> sections);

// The first section: the header card, then the notes when they are not empty.
platform::ui::Node eventHeaderSection(platform::ui::Node header, const std::optional<std::string>& notes);

// A section header of the sheets: footnote, bold, never upper-cased.
platform::ui::Font eventSectionHeaderFont();
// A line of caption text under a section's controls: a success or an error.
platform::ui::Node captionLine(std::string text, platform::ui::Color color);

// No sync while one runs, nor when the last one is less than 60 seconds old
// (or lies in the future).
bool isSyncStale(const std::optional<platform::Date>& lastSyncAt, SyncPhase phase, platform::Date now);

} // namespace tandri
