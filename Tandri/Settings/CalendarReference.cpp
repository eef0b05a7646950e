/*
 * Compares calendar references and converts them to and from JSON.
 */
#include "Tandri/Settings/CalendarReference.h"

#include "Platform/Foundation/TextRules.h"

namespace tandri {

// Has to agree with operator<, which sets and maps use to detect duplicates: both treat a
// precomposed "é" and "e" with a combining accent as the same text.
bool CalendarReference::operator==(const CalendarReference& other) const {
    return platform::text::canonicallyEqual(sourceTitle, other.sourceTitle) &&
           platform::text::canonicallyEqual(title, other.title);
}

bool CalendarReference::operator<(const CalendarReference& other) const {
    // The title decides only between equal sources, so "A"/"Z" comes before "B"/"A".
    if (const int bySource = platform::text::compareCanonical(sourceTitle, other.sourceTitle); bySource != 0)
        return bySource < 0;
    return platform::text::compareCanonical(title, other.title) < 0;
}

platform::json::OrderedJson CalendarReference::toJson() const {
    return platform::json::OrderedJson{{"sourceTitle", sourceTitle}, {"title", title}};
}

CalendarReference CalendarReference::fromJson(const platform::json::Json& json) {
    return CalendarReference{platform::json::requiredString(json, "sourceTitle"),
                             platform::json::requiredString(json, "title")};
}

} // namespace tandri
