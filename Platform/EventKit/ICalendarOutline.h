#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::eventkit {

// The component structure of an iCalendar text, found without libical: what
// libical may be handed in parts small enough for its costs, which grow with
// the square of a component's size and with the length of a line, and its
// recursion, which grows with the nesting.
class ICalendarOutline {
public:
    // Longest unfolded line read; a longer one is left out.
    static constexpr std::size_t lineLimit = 1 << 20;
    // Deepest nesting of components read; a deeper text is refused.
    static constexpr std::size_t depthLimit = 32;

    struct Component {
        // The BEGIN line as written, and the name it gives, in upper case.
        std::string_view begin;
        std::string name;
        // Content lines with their folds and line ends, in order.
        std::vector<std::string_view> properties;
        std::vector<std::size_t> children;
        // Lines of the component and everything in it.
        std::size_t lineCount = 2;
    };

    // The first VCALENDAR of the text; absent when there is none, or it does
    // not end. Throws nothing: what cannot be read is noted in skipped, an
    // END that names another component among them, with its line number.
    static std::optional<ICalendarOutline> of(std::string_view text);

    // The VCALENDAR is the first; each component's children come after it.
    const std::vector<Component>& components() const { return components_; }
    // Why the text must not be read, when it must not.
    const std::optional<std::string>& refusal() const { return refusal_; }
    // What was left out.
    const std::vector<std::string>& skipped() const { return skipped_; }
    // The VCALENDAR as the text writes it, from its BEGIN line to its END line.
    std::string_view calendarText() const { return calendarText_; }

    // The component and all it holds as iCalendar text with CRLF line ends.
    void appendText(std::size_t component, std::string& text) const;

private:
    std::vector<Component> components_;
    std::optional<std::string> refusal_;
    std::vector<std::string> skipped_;
    std::string_view calendarText_;
    std::size_t calendarStart_ = 0;
};

} // namespace platform::eventkit
