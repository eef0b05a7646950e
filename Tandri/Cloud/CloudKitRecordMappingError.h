#pragma once

#include <stdexcept>
#include <string>

namespace tandri {

enum class CloudKitRecordMappingErrorCase { missingField };

// A record lacks a field its reader requires, or holds it with another type.
class CloudKitRecordMappingError : public std::runtime_error {
public:
    static CloudKitRecordMappingError missingField(std::string key);

    CloudKitRecordMappingErrorCase errorCase() const { return case_; }
    // The key of the missing field.
    const std::string& key() const { return key_; }
    // The generic description of the error value; the system gives it no text of its own.
    std::string localizedDescription() const { return what(); }

    bool operator==(const CloudKitRecordMappingError& other) const {
        return case_ == other.case_ && key_ == other.key_;
    }

private:
    CloudKitRecordMappingError(CloudKitRecordMappingErrorCase errorCase, std::string key);

    CloudKitRecordMappingErrorCase case_;
    std::string key_;
};

} // namespace tandri
