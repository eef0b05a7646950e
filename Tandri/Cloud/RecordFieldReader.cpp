/*
 * Reads typed fields from one record, which is held by reference and must outlive the reader.
 * Required reads send an optional value through one check that throws with the key, while optional
 * reads pass absence on to the caller.
 */
#include "Tandri/Cloud/RecordFieldReader.h"

#include "Platform/Foundation/TextRules.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <cmath>

namespace tandri {

namespace {
template <class T> T required(const std::optional<T>& value, std::string_view key) {
    if (!value)
        throw CloudKitRecordMappingError::missingField(std::string(key));
    return *value;
}
} // namespace

std::string RecordFieldReader::text(std::string_view key) const {
    return required(record_.text(key), key);
}

platform::Date RecordFieldReader::date(std::string_view key) const {
    // Built on optionalDate, so a date that is not finite is reported as missing here too.
    return required(optionalDate(key), key);
}

bool RecordFieldReader::flag(std::string_view key) const {
    // A stored 0 is present and reads false; only an absent number throws.
    return required(record_.number(key), key) != 0;
}

std::optional<std::string> RecordFieldReader::optionalText(std::string_view key) const {
    return record_.text(key);
}

std::optional<platform::Date> RecordFieldReader::optionalDate(std::string_view key) const {
    const auto date = record_.date(key);
    if (!date || !std::isfinite(date->secondsSinceReferenceDate))
        return std::nullopt;
    return date;
}

std::optional<platform::Data> RecordFieldReader::optionalBytes(std::string_view key) const {
    return record_.bytes(key);
}

bool RecordFieldReader::flagOrFalse(std::string_view key) const {
    return record_.number(key).value_or(0) != 0;
}

std::string RecordFieldReader::checkedAgainstCreator(std::string written, std::string_view key,
                                                     std::string_view readerName) const {
    // Without a recorded creator there is nothing to compare, and the written text stands. Only
    // the comparison trims: " A " with creator "A" is returned with its spaces, while "A" with
    // creator "B" gives "B".
    const auto& creator = record_.systemFields().creatorUserRecordName;
    if (!creator || *creator == platform::text::trimmed(written))
        return written;
    logCloudKitSharingInfo(std::string(readerName) + " took the record's creator for " + std::string(key) +
                           " record=" + record_.recordID().recordName + " creator=" + *creator);
    return *creator;
}

} // namespace tandri
