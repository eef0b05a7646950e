#pragma once

#include <stdexcept>
#include <string>

namespace tandri {

// The exception that carries one code of an error enumeration. The enumeration
// supplies its text through a free function errorDescription(Code), found by ADL.
template <class Code> class DomainError : public std::runtime_error {
public:
    explicit DomainError(Code code) : std::runtime_error(std::string(errorDescription(code))), code_(code) {}

    Code code() const { return code_; }
    std::string localizedDescription() const { return what(); }

private:
    Code code_;
};

} // namespace tandri
