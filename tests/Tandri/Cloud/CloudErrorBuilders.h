/*
 * Builds the cloud errors that tests inject or compare with, from a bare code up to a partial
 * failure made of failed records.
 */
#pragma once

#include "Platform/CloudKit/CloudError.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandri::cloudtest {

namespace cloudkit = platform::cloudkit;

inline cloudkit::CloudError cloudError(cloudkit::CloudErrorCode code, std::string localized = {}) {
    return cloudkit::CloudError(code, std::move(localized));
}

// One failed record of the own zone.
inline cloudkit::ItemError failedRecord(const std::string& name, cloudkit::CloudError error) {
    return {cloudkit::RecordID{name, cloudkit::ZoneID{"CoupleSpace"}}, std::move(error)};
}
inline cloudkit::ItemError failedRecord(const std::string& name, cloudkit::CloudErrorCode code) {
    return failedRecord(name, cloudError(code));
}

// Any error kept for a table of cases.
template <class E> std::shared_ptr<std::exception> held(E error) {
    // The pointer is to std::exception, but the object keeps its full type E, so errors of
    // different types fit into one table and can still be told apart by a dynamic cast. E must
    // derive from std::exception.
    return std::make_shared<E>(std::move(error));
}

inline cloudkit::CloudError partialFailure(std::vector<cloudkit::ItemError> items) {
    return cloudkit::CloudError::partialFailure(std::move(items));
}

} // namespace tandri::cloudtest
