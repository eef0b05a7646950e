#pragma once

#include <stdexcept>
#include <string>

namespace tandri {

enum class CloudKitRecordMappingErrorCode { missingField };

// A record lacks a field its reader requires, or holds it with another type.
class CloudKitRecordMappingError : public std::runtime_error {
public:
    static CloudKitRecordMappingError missingField(std::string key);

    CloudKitRecordMappingErrorCode code() const { return code_; }
    // The key of the missing field.
    const std::string& key() const { return key_; }
    // The generic description of the error value; the system gives it no text of its own.
    std::string localizedDescription() const { return what(); }

    bool operator==(const CloudKitRecordMappingError& other) const {
        return code_ == other.code_ && key_ == other.key_;
    }

private:
    CloudKitRecordMappingError(CloudKitRecordMappingErrorCode code, std::string key);

    CloudKitRecordMappingErrorCode code_;
    std::string key_;
};

} // namespace tandri
