#pragma once

#include "Platform/CloudKit/Server/CloudStore.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// A live record's value of one indexed text field.
struct RecordText {
    std::string key;
    std::string value;
};

// The texts a live row holds under the keys, in their order; a field that is
// missing or holds another kind has none, as a query's test finds it.
std::vector<RecordText> indexedTextsOf(const StoredRecord& row, const std::vector<std::string>& keys);

// The first limit names, ascending and each once, of all that namesOf answers
// for the values; namesOf answers at most limit names of one value, ascending.
std::vector<std::string>
firstNamesOfValues(const std::vector<std::string>& values, std::size_t limit,
                   const std::function<std::vector<std::string>(const std::string& value)>& namesOf);

} // namespace platform::cloudkit
