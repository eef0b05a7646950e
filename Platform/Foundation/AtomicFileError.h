#pragma once

#include <stdexcept>
#include <string>

namespace platform {

enum class AtomicFileErrorCode {
    // The name would leave its folder (empty, ".", "..", a "/" or NUL).
    notPlainName,
    // The file to remove is not there.
    notFound,
    // The system refused a step; what() names it, the path and the reason.
    failed,
};

// Every failure of AtomicFile; the file or folder is left as it was.
class AtomicFileError : public std::runtime_error {
public:
    AtomicFileError(AtomicFileErrorCode code, const std::string& detail)
        : std::runtime_error(detail), code_(code) {}

    AtomicFileErrorCode code() const { return code_; }

private:
    AtomicFileErrorCode code_;
};

} // namespace platform
