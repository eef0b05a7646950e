#pragma once

#include <stdexcept>
#include <string>

namespace tandri {

// The exception that carries one case of an error enumeration. The enumeration
// supplies its text through a free function errorDescription(Case), found by ADL.
template <class Case> class DomainError : public std::runtime_error {
public:
    explicit DomainError(Case errorCase)
        : std::runtime_error(std::string(errorDescription(errorCase))), case_(errorCase) {}

    Case errorCase() const { return case_; }
    std::string localizedDescription() const { return what(); }

private:
    Case case_;
};

} // namespace tandri
