#pragma once

#include "Platform/Foundation/DeviceEnvironment.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/Sharing/PairingShareFailureReport.h"

#include <string>
#include <string_view>

namespace tandri {

// The kernel's fields as uname fills them: raw bytes, padding included.
struct SystemIdentity {
    std::string sysname;
    std::string release;
    std::string machine;

    static SystemIdentity current();
};

// A uname field as text: its bytes up to the first NUL, at most 256, as
// UTF-8 with invalid bytes replaced.
std::string unameFieldText(std::string_view field);

// The app's version and build ("?" when unknown), the system's name and
// release, the machine, and the device's locale, languages and zone.
PairingShareFailureReport::Device makePairingReportDevice(const platform::ProcessInfo& process,
                                                          const SystemIdentity& system,
                                                          const platform::DeviceEnvironment& device);

} // namespace tandri
