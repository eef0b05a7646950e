/*
 * Builds the console lines of the probes: values and error texts are escaped first, then written
 * behind a common prefix.
 */
#include "Tandri/Probes/ProbeLines.h"

#include "Platform/CloudKit/CloudError.h"
#include "Platform/Foundation/Logger.h"

#include <cstdio>

namespace tandri {

std::string probeValueText(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        // Compared as unsigned, since a plain char may be negative and UTF-8 bytes from 0x80 up
        // would then pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u{%X}", byte);
            text += escape;
        } else
            text += c;
    }
    return text;
}

std::string probeErrorText(const std::exception& error) {
    if (const auto* cloudError = dynamic_cast<const platform::cloudkit::CloudError*>(&error))
        return probeValueText(cloudError->description());
    return probeValueText(error.what());
}

void writeDiagLine(const std::string& rest) {
    platform::writeConsoleLine("KovaltDiag " + rest);
}

} // namespace tandri
