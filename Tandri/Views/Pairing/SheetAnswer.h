#pragma once

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/State.h"
#include "Platform/UI/ViewContext.h"

#include <functional>

namespace tandri {

// A sheet's one answer per showing: the first button pressed calls its
// callback and closes the sheet; a second tap that arrives before the closed
// sheet is drawn again calls nothing.
struct SheetAnswer {
    platform::ui::State<bool> isGiven;
    platform::ui::DismissAction dismiss;

    static SheetAnswer in(platform::ui::ViewContext& context) {
        return {context.state("answerGiven", false), context.environment(platform::ui::dismissKey)};
    }

    std::function<void()> operator()(std::function<void()> callback) const {
        return [answer = *this, callback = std::move(callback)] {
            if (answer.isGiven.get())
                return;
            answer.isGiven.set(true);
            callback();
            answer.dismiss();
        };
    }
};

} // namespace tandri
