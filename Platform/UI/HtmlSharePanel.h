#pragma once

#include "Platform/UI/ViewRuntime.h"

#include <string>

namespace platform::ui {

// The share panel's layer: its text in a read-only field the person can
// select, the hint for copying by hand (hidden until the page needs it), and
// the Copy and Cancel buttons. The page itself writes the clipboard and then
// tells the host; the host never sees the clipboard.
std::string sharePanelHtml(const PresentedLayer& layer);

} // namespace platform::ui
