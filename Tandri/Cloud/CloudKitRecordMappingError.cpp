#include "Tandri/Cloud/CloudKitRecordMappingError.h"

namespace tandri {

CloudKitRecordMappingError CloudKitRecordMappingError::missingField(std::string key) {
    return CloudKitRecordMappingError(CloudKitRecordMappingErrorCase::missingField, std::move(key));
}

CloudKitRecordMappingError::CloudKitRecordMappingError(CloudKitRecordMappingErrorCase errorCase,
                                                       std::string key)
    : std::runtime_error("CloudKitRecordMappingError.missingField(\"" + key + "\")"), case_(errorCase),
      key_(std::move(key)) {}

} // namespace tandri
