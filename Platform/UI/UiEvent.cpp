/*
 * Gives each event result a fixed text; the switch has no default, so a compiler can point out an
 * enumerator without one.
 */
#include "Platform/UI/UiEvent.h"

namespace platform::ui {

const char* describe(UiEventResult result) {
    switch (result) {
    case UiEventResult::handled:
        return "handled";
    case UiEventResult::unknownNode:
        return "unknown node";
    case UiEventResult::staleView:
        return "view is gone";
    case UiEventResult::notAllowed:
        return "not allowed";
    case UiEventResult::unsupported:
        return "unsupported event";
    }
    // Reached for a value outside the enumerators.
    return "unknown";
}

} // namespace platform::ui
