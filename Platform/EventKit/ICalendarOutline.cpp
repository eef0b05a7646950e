#include "Platform/EventKit/ICalendarOutline.h"

#include "Platform/EventKit/OverlongDuration.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace platform::eventkit {

namespace {
// A content line and the lines that continue it (RFC 5545 folding).
std::string_view nextLine(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    do {
        const auto end = text.find('\n', position);
        position = end == std::string_view::npos ? text.size() : end + 1;
    } while (position < text.size() && (text[position] == ' ' || text[position] == '\t'));
    return text.substr(start, position - start);
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

constexpr std::string_view blanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Compared in place: most lines a boundary test reads are properties, and
// need no upper-case copy.
bool isWord(std::string_view text, std::string_view upperCaseWord) {
    return std::equal(text.begin(), text.end(), upperCaseWord.begin(), upperCaseWord.end(),
                      [](unsigned char c, char u) { return std::toupper(c) == u; });
}

// "BEGIN" or "END" and the component it names, when the line is one of them.
std::optional<std::pair<bool, std::string>> boundary(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon > 5)
        return std::nullopt;
    const std::string_view keyword = trimmed(line.substr(0, colon));
    const bool begins = isWord(keyword, "BEGIN");
    if (!begins && !isWord(keyword, "END"))
        return std::nullopt;
    return std::pair{begins, upper(trimmed(line.substr(colon + 1)))};
}
} // namespace

std::optional<ICalendarOutline> ICalendarOutline::of(std::string_view text) {
    // Room for the usual file, a calendar with one event of a few lines, so
    // that outlining it takes few allocations.
    constexpr std::size_t usualComponents = 4, usualProperties = 8;
    ICalendarOutline outline;
    outline.components_.reserve(usualComponents);
    std::vector<std::size_t> open;
    open.reserve(usualComponents);
    const auto beginComponent = [&](std::string_view line, std::string name) {
        open.push_back(outline.components_.size());
        outline.components_.push_back({line, std::move(name), {}, {}});
        outline.components_.back().properties.reserve(usualProperties);
    };
    // Line numbers are counted only as far as a note needs one.
    std::size_t counted = 0, lineNumber = 1;
    const auto lineAt = [&](std::size_t start) {
        lineNumber +=
            static_cast<std::size_t>(std::count(text.begin() + counted, text.begin() + start, '\n'));
        counted = start;
        return "line " + std::to_string(lineNumber) + ": ";
    };
    // Closes the innermost open components, the last one at depth; true once
    // the VCALENDAR is closed.
    const auto closeDownTo = [&](std::size_t depth, std::size_t position) {
        while (open.size() > depth) {
            Component& closed = outline.components_[open.back()];
            closed.lineCount += closed.properties.size();
            open.pop_back();
            if (open.empty()) {
                outline.calendarText_ =
                    text.substr(outline.calendarStart_, position - outline.calendarStart_);
                return true;
            }
            outline.components_[open.back()].lineCount += closed.lineCount;
        }
        return false;
    };
    // A stray END among the calendar's own lines, which ends the calendar
    // should no END:VCALENDAR follow.
    struct StrayEnd {
        std::size_t position;
        std::size_t note;
    };
    std::optional<StrayEnd> strayCalendarEnd;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        const std::string_view line = nextLine(text, position);
        auto edge = boundary(line);
        if (open.empty()) {
            // Only a VCALENDAR starts the outline; what lies around it is not read.
            if (edge && edge->first && edge->second == "VCALENDAR") {
                outline.calendarStart_ = start;
                beginComponent(line, std::move(edge->second));
            }
            continue;
        }
        if (edge && edge->first) {
            if (open.size() >= depthLimit) {
                outline.refusal_ = "components nested deeper than " + std::to_string(depthLimit);
                return outline;
            }
            outline.components_[open.back()].children.push_back(outline.components_.size());
            beginComponent(line, std::move(edge->second));
        } else if (edge) {
            // An END that names an outer open component also ends the ones
            // inside it, which lacked their own; one that names none (a
            // misspelling) ends the innermost, as libical reads it, unless
            // that is the calendar, whose END may still come.
            const auto named = std::find_if(open.rbegin(), open.rend(), [&](std::size_t index) {
                return outline.components_[index].name == edge->second;
            });
            const auto note = [&](const std::string& what) {
                outline.skipped_.push_back(lineAt(start) + "END:" + edge->second + what);
            };
            std::size_t depth = open.size() - 1;
            if (named != open.rend()) {
                depth = static_cast<std::size_t>(open.rend() - named) - 1;
                if (depth + 1 < open.size())
                    note(" also ends " + outline.components_[open[depth + 1]].name + ", which had no END");
            } else if (open.size() == 1) {
                strayCalendarEnd = {position, outline.skipped_.size()};
                note(" where none began");
                continue;
            } else {
                note(" read as the end of " + outline.components_[open.back()].name);
            }
            if (closeDownTo(depth, position))
                return outline;
        } else if (line.size() > lineLimit) {
            outline.skipped_.push_back("a line of " + std::to_string(line.size()) + " bytes, longer than " +
                                       std::to_string(lineLimit));
        } else if (isOverlongDuration(line)) {
            outline.skipped_.push_back(lineAt(start) + "a DURATION over 100 years, left out");
        } else if (line.find_first_not_of(blanks) != std::string_view::npos) {
            outline.components_[open.back()].properties.push_back(line);
        }
    }
    if (open.size() == 1 && strayCalendarEnd) {
        std::string& note = outline.skipped_[strayCalendarEnd->note];
        note = note.substr(0, note.rfind(" where none began")) + " read as the end of VCALENDAR";
        closeDownTo(0, strayCalendarEnd->position);
        return outline;
    }
    return std::nullopt;
}

void ICalendarOutline::appendText(std::size_t component, std::string& text) const {
    // Components are nested no deeper than the depth limit, so this recursion is bounded.
    const Component& each = components_[component];
    const auto appendLine = [&](std::string_view line) {
        text += line;
        if (!line.ends_with('\n'))
            text += "\r\n";
    };
    appendLine(each.begin);
    for (const std::string_view line : each.properties)
        appendLine(line);
    for (const std::size_t child : each.children)
        appendText(child, text);
    text += "END:" + each.name + "\r\n";
}

} // namespace platform::eventkit
