#pragma once

#include "Platform/UI/PageTree.h"

#include <optional>
#include <string>

namespace platform::ui {

// What the page does to the elements it shows to turn one render into the
// next, from the app element down. For an element: "a", its changed
// attributes (name to value, null for one taken away); "h", its new content,
// where it holds text or is an icon; "c", its children, where their keys
// changed: for each, the index of the old child it keeps or the HTML of a new
// one; "d", the changes inside its children, by their new index. Children go
// by key, as the page keys them (id, else data-key, else their tag's count
// among the unkeyed ones), so a kept row stays the same element, focus and
// all, and a row of another key is another element. The JSON object's text,
// "{}" when nothing changed; none when either tree is inexact, so only the
// whole text will do.
std::optional<std::string> pageTreeChange(const PageTree& before, const PageTree& after);

} // namespace platform::ui
