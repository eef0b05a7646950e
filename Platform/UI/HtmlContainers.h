#pragma once

#include "Platform/UI/HtmlElement.h"
#include "Platform/UI/HtmlNodeWriter.h"
#include "Platform/UI/Node.h"

namespace platform::ui {

// The elements of nodes that arrange others in a frame of their own: lists
// and forms, sections, the empty state, tabs and navigation stacks.
HtmlElement listElement(HtmlNodeWriter& writer, const Node& node);
HtmlElement sectionElement(HtmlNodeWriter& writer, const Node& node);
// Where a list's built rows end.
HtmlElement rowsToComeElement(const Node& node);
HtmlElement contentUnavailableElement(HtmlNodeWriter& writer, const Node& node);
HtmlElement tabViewElement(HtmlNodeWriter& writer, const Node& node);
HtmlElement navigationStackElement(HtmlNodeWriter& writer, const Node& node);

} // namespace platform::ui
