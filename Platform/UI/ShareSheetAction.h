#pragma once

#include "Platform/UI/Environment.h"

#include <functional>
#include <string>

namespace platform::ui {

// Offers a text for sending elsewhere, in a panel over everything shown. It
// returns false when nothing can show the panel; then nothing is shown and
// the completion never runs. The completion runs at most once per showing,
// on the main actor, when the person copied the text; cancelling runs nothing.
struct ShareSheetAction {
    std::function<bool(std::string text, std::function<void()> onCompleted)> presenter;

    bool present(std::string text, std::function<void()> onCompleted = {}) const {
        return presenter && presenter(std::move(text), std::move(onCompleted));
    }
};

inline const EnvironmentKey<ShareSheetAction> shareSheetKey{"shareSheet"};

// The texts of the share panel, in the device's language.
struct SharePanelTexts {
    std::string copy;
    std::string cancel;
    std::string copyHint; // shown when the page may not write the clipboard itself

    static SharePanelTexts forLocale(const std::string& locale) {
        if (locale.rfind("zh", 0) == 0)
            return {"拷贝", "取消", "按 Ctrl+C 拷贝"};
        return {"Copy", "Cancel", "Press Ctrl+C to copy"};
    }
};

} // namespace platform::ui
