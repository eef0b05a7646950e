/*
 * Turns the process, kernel and device details into the device part of a pairing failure report.
 * The kernel fields travel raw from uname and are cut and made valid UTF-8 only when the report's
 * device is put together.
 */
#include "Tandri/Views/Settings/PairingReportDevice.h"

#include "Platform/Foundation/TextRules.h"

#include <algorithm>
#include <sys/utsname.h>

namespace tandri {

namespace {

constexpr std::size_t maxUnameFieldBytes = 256;

template <std::size_t size> std::string rawField(const char (&field)[size]) {
    // Copies the whole array, so a field without a terminator is not read past its end.
    return std::string(field, size);
}

std::string orUnknown(const std::string& value) {
    return value.empty() ? "?" : value;
}

} // namespace

SystemIdentity SystemIdentity::current() {
    utsname name{};
    // A failed call leaves all three fields empty, and they stay empty in the report: "?" stands
    // in only for the app's version and build.
    if (uname(&name) != 0)
        return {};
    return {rawField(name.sysname), rawField(name.release), rawField(name.machine)};
}

std::string unameFieldText(std::string_view field) {
    field = field.substr(0, std::min(field.size(), maxUnameFieldBytes));
    // With no NUL, find gives npos and substr keeps everything: 300 bytes without one become 256,
    // while "abc" and its padding become "abc".
    return platform::text::validUtf8(field.substr(0, field.find('\0')));
}

PairingShareFailureReport::Device makePairingReportDevice(const platform::ProcessInfo& process,
                                                          const SystemIdentity& system,
                                                          const platform::DeviceEnvironment& device) {
    return {.appVersion = orUnknown(process.version),
            .appBuild = orUnknown(process.build),
            .systemName = unameFieldText(system.sysname),
            .systemVersion = unameFieldText(system.release),
            .model = unameFieldText(system.machine),
            .localeIdentifier = device.localeIdentifier,
            .preferredLanguages = device.preferredLanguages,
            .timeZoneIdentifier = device.timeZone.identifier()};
}

} // namespace tandri
