#pragma once

#include <stdexcept>
#include <string>

namespace platform::persistence {

enum class PersistenceErrorCode {
    storeUnreadable,   // the file cannot be opened or is not a store
    incompatibleStore, // the file holds another schema
    invalidSchema,     // the schema itself cannot be stored
    fetchFailed,
    saveFailed,
    foreignObject, // the object belongs to another context
};

class PersistenceError : public std::runtime_error {
public:
    PersistenceError(PersistenceErrorCode code, const std::string& detail);

    PersistenceErrorCode code() const { return code_; }
    const std::string& detail() const { return detail_; }
    std::string localizedDescription() const;

private:
    PersistenceErrorCode code_;
    std::string detail_;
};

} // namespace platform::persistence
