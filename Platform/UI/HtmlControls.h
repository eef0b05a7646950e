#pragma once

#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/Node.h"

namespace platform::ui {

// The elements of controls: each carries its node's path in the data
// attribute the browser front sends its events back with, and `disabled`.
HtmlElement buttonElement(HtmlNodeWriter& writer, const Node& node);
// Links go out natively, never back to the host: an https destination opens
// in a new tab that learns nothing of the page; any other is inert.
HtmlElement linkElement(HtmlNodeWriter& writer, const Node& node);
HtmlElement photoPickerElement(HtmlNodeWriter& writer, const Node& node);
HtmlElement toggleElement(const Node& node);
// A text field or a text editor.
HtmlElement textInputElement(const Node& node);
HtmlElement pickerElement(const Node& node);
HtmlElement datePickerElement(const Node& node);

} // namespace platform::ui
