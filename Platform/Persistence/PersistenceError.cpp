/*
 * Builds the single message an error carries: a fixed sentence chosen by the code, a space, then
 * the caller's detail, so what() and localizedDescription() give the same text.
 */
#include "Platform/Persistence/PersistenceError.h"

namespace platform::persistence {

namespace {

std::string summary(PersistenceErrorCode code) {
    switch (code) {
    case PersistenceErrorCode::storeUnreadable:
        return "The store could not be opened.";
    case PersistenceErrorCode::incompatibleStore:
        return "The store was made by a different model.";
    case PersistenceErrorCode::invalidSchema:
        return "The model schema cannot be stored.";
    case PersistenceErrorCode::fetchFailed:
        return "The store could not be read.";
    case PersistenceErrorCode::saveFailed:
        return "The changes could not be saved.";
    case PersistenceErrorCode::foreignObject:
        return "The object belongs to another model context.";
    }
    // Reached only by a value outside the enumerators: the switch has no default, so a compiler
    // can warn when a new enumerator lacks its sentence.
    return "The store failed.";
}

} // namespace

PersistenceError::PersistenceError(PersistenceErrorCode code, const std::string& detail)
    : std::runtime_error(summary(code) + " " + detail), code_(code), detail_(detail) {}

std::string PersistenceError::localizedDescription() const {
    return what();
}

} // namespace platform::persistence
