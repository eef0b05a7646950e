/*
 * Builds the error for a missing record field.
 */
#include "Tandri/Cloud/CloudKitRecordMappingError.h"

namespace tandri {

CloudKitRecordMappingError CloudKitRecordMappingError::missingField(std::string key) {
    return CloudKitRecordMappingError(CloudKitRecordMappingErrorCode::missingField, std::move(key));
}

// The base class is initialised first, so the message reads the key before it is moved into key_.
CloudKitRecordMappingError::CloudKitRecordMappingError(CloudKitRecordMappingErrorCode code, std::string key)
    : std::runtime_error("CloudKitRecordMappingError.missingField(\"" + key + "\")"), code_(code),
      key_(std::move(key)) {}

} // namespace tandri
