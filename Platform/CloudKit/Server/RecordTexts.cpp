/*
 * Picks out the texts a row offers to the text index, and merges the names found for several
 * values into one ascending list.
 */
#include "Platform/CloudKit/Server/RecordTexts.h"

#include "Platform/CloudKit/Server/RecordArchive.h"

#include <set>

namespace platform::cloudkit {

std::vector<RecordText> indexedTextsOf(const StoredRecord& row, const std::vector<std::string>& keys) {
    std::vector<RecordText> texts;
    // A deletion stores an empty archive, so the bytes must not be read.
    if (row.deleted)
        return texts;
    for (const auto& key : keys)
        if (const auto value = archivedText(row.archive, key))
            texts.push_back({key, std::string(*value)});
    return texts;
}

std::vector<std::string>
firstNamesOfValues(const std::vector<std::string>& values, std::size_t limit,
                   const std::function<std::vector<std::string>(const std::string& value)>& namesOf) {
    std::set<std::string> names;
    for (const auto& value : std::set<std::string>(values.begin(), values.end()))
        for (auto& name : namesOf(value))
            names.insert(std::move(name));
    std::vector<std::string> first;
    // With limit 2, names n1 and n4 for one value and n2 and n3 for another give n1 and n2.
    for (auto name = names.begin(); name != names.end() && first.size() < limit; ++name)
        first.push_back(*name);
    return first;
}

} // namespace platform::cloudkit
