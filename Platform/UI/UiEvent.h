#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Layout.h"

#include <memory>
#include <string>

namespace platform::ui {

enum class UiEventKind {
    tap,
    toggle,
    input,
    select,
    setDate,
    dragChanged,
    dragEnded,
    swipeAction,
    refresh,
    accessibilityAction,
    geometry,
    focus,
    dismissSheet,
    alertButton,
    paste,          // a paste button's items: the text, none when empty
    shareCompleted, // on the share panel's layer: the person copied its text
    pickPhoto,
    scroll // on where a list's built rows end: index is how many rows the person scrolled to
};

// One person's action on one node (or, for sheet and alert events, on the
// layer whose id is nodeId).
struct UiEvent {
    std::string nodeId;
    UiEventKind kind = UiEventKind::tap;
    std::string text;                           // input, selection, date in seconds, action name
    bool flag = false;                          // toggle and focus values
    Size size;                                  // geometry; drag translation as width and height
    int index = 0;                              // swipe action and alert button index
    std::shared_ptr<const platform::Data> data; // a picked photo's bytes
};

enum class UiEventResult {
    handled,
    unknownNode, // no such node in a view that is shown
    staleView,   // the view the node belonged to is gone
    notAllowed,  // disabled, not hit-testable, or a sheet that may not be swiped away
    unsupported, // the node takes no such event
};

const char* describe(UiEventResult result);

} // namespace platform::ui
