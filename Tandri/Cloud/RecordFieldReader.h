#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandri {

// The typed reads every record reader makes. A required field that is absent
// or of another kind throws CloudKitRecordMappingError.missingField with its
// key; an optional one reads absent. A date that is not finite counts as
// another kind: the model store refuses it, and one such model would fail
// every later save of its context.
class RecordFieldReader {
public:
    explicit RecordFieldReader(const platform::cloudkit::Record& record) : record_(record) {}

    std::string text(std::string_view key) const;
    platform::Date date(std::string_view key) const;
    // A number, non-zero being true.
    bool flag(std::string_view key) const;

    std::optional<std::string> optionalText(std::string_view key) const;
    std::optional<platform::Date> optionalDate(std::string_view key) const;
    std::optional<platform::Data> optionalBytes(std::string_view key) const;
    // A number's Boolean value; absent or another kind reads false.
    bool flagOrFalse(std::string_view key) const;

    // The member a field named as the record's writer (author, creator),
    // read by the caller once every required field was. A record from the
    // partner is data: when the cloud recorded another creator than the
    // trimmed text names, the creator is taken and an info line written,
    // beginning with the reader's name.
    std::string checkedAgainstCreator(std::string written, std::string_view key,
                                      std::string_view readerName) const;

private:
    const platform::cloudkit::Record& record_;
};

} // namespace tandri
