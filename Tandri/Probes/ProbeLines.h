#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tandri {

// A value as a probe line carries it: control characters become "\n", "\r",
// "\t" or "\u{1B}", so a title, body or error text can neither end its line
// nor forge the next one. Everything else, invalid UTF-8 included, stays as it is.
std::string probeValueText(std::string_view value);

// An error as its default description: a cloud error's full description,
// any other error's what(); escaped as a value.
std::string probeErrorText(const std::exception& error);

// "KovaltDiag " and the rest, one console line.
void writeDiagLine(const std::string& rest);

} // namespace tandri
