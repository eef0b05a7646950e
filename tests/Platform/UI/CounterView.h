#pragma once

#include "Platform/UI/Views.h"

#include <string>

namespace platform::ui::test_support {

// A button that counts its taps in its own state, named so a test can find it and tell two apart.
struct Counter {
    std::string name;
    Node body(ViewContext& context) const {
        auto count = context.state("count", 0);
        return button(name + " " + std::to_string(count.get()), [count] { count.set(count.get() + 1); })
            .accessibilityIdentifier("counter-" + name);
    }
};

} // namespace platform::ui::test_support
