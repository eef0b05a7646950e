#pragma once

// Alice's event sheets and her two tabs served in a real page, one at a time:
// a row of buttons at the bottom picks the screen, as the root view's tabs
// and the calendar's taps would.

#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/JointScheduleEvent.h"
#include "Tandri/Views/Event/ActivityTabView.h"
#include "Tandri/Views/Event/EventDetailView.h"
#include "Tandri/Views/Event/InvitesTabView.h"
#include "Tandri/Views/Event/JointEventDetailView.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandri::test_support {

struct EventViewsBrowserPage {
    // The sheets the page opens, by the name of the button that opens them.
    std::vector<std::pair<std::string, std::shared_ptr<EventMirror>>> events;
    JointScheduleEvent joint;
    std::shared_ptr<EventInvitation> jointInvitation;

    platform::ui::Node body(platform::ui::ViewContext& context) const {
        using namespace platform::ui;
        auto screen = context.state<std::string>("screen", "");
        std::vector<Node> choices;
        const auto choice = [&](const std::string& name) {
            choices.push_back(button(name, [screen, name] { screen.set(name); })
                                  .fontStyle(Font::of(TextStyle::caption))
                                  .accessibilityIdentifier("show-" + name));
        };
        for (const auto& [name, event] : events)
            choice(name);
        for (const char* name : {"joint", "invites", "activity"})
            choice(name);

        Node content = spacer();
        if (screen.get() == "invites")
            content = view(InvitesTabView{[](const std::shared_ptr<EventInvitation>&) {}});
        else if (screen.get() == "activity")
            content = view(ActivityTabView{});
        Binding<bool> sheetShown(
            [screen] {
                return screen.get() != "invites" && screen.get() != "activity" && !screen.get().empty();
            },
            [screen](bool shown) {
                if (!shown)
                    screen.set("");
            });
        return vstack({std::move(content).frame(Frame{{}, {}, {}, infinity, {}, infinity}),
                       hstack(std::move(choices), VerticalAlignment::center, 4)},
                      HorizontalAlignment::center, 0)
            .present(sheet(sheetShown, [screen, page = *this] {
                if (screen.get() == "joint")
                    return view(JointEventDetailView{page.joint, page.jointInvitation});
                for (const auto& [name, event] : page.events)
                    if (name == screen.get())
                        return view(EventDetailView{event});
                return text("");
            }));
    }
};

} // namespace tandri::test_support
