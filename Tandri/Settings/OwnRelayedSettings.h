#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Json.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Settings/CalendarReference.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandri {

// The settings that follow a user from one of their devices to another, each
// part with its own update time so that changes on two devices both survive.
struct OwnRelayedSettings {
    // The user's own nickname and avatar for the partner.
    struct PartnerNote {
        std::string partnerID; // the trimmed partner share-owner ID the note is about
        std::string noteName;
        std::optional<MemberAvatar> avatarOverride;
        platform::Date updatedAt;

        bool operator==(const PartnerNote&) const = default;
    };
    // The shared calendars, by reference, in ascending order.
    struct Calendars {
        std::vector<CalendarReference> references;
        platform::Date updatedAt;

        bool operator==(const Calendars&) const = default;
    };
    // A raw value (a visibility or a language) with its update time.
    struct Value {
        std::string rawValue;
        platform::Date updatedAt;

        bool operator==(const Value&) const = default;
    };
    // The pairing day with the current partner.
    struct Pairing {
        std::string partnerID;
        platform::Date date; // a start of day in the user's calendar
        std::optional<platform::Date> confirmedAt;

        bool operator==(const Pairing&) const = default;
    };

    std::optional<PartnerNote> partnerNote;
    std::optional<Calendars> calendars;
    std::optional<Value> defaultVisibility;
    std::optional<Value> language;
    std::optional<platform::Date> lastSeenActivityAt;
    std::optional<Pairing> pairing;
    std::optional<platform::Date> pairingClearedAt;
    std::optional<platform::Date> macUploadsOwnEventsAt;

    bool operator==(const OwnRelayedSettings&) const = default;

    // Nothing relayed yet.
    static OwnRelayedSettings empty() { return {}; }

    // Keys sorted at every level, absent parts left out, dates as seconds since 2001.
    platform::json::Json toJson() const;
    platform::Data encoded() const;
    // Missing and null optional keys are absent, unknown keys ignored. A missing
    // required key or a value of the wrong type throws platform::json::JsonDecodingError.
    static OwnRelayedSettings fromJson(const platform::json::Json& json);
    static OwnRelayedSettings decoded(const platform::Data& bytes);

    // This device's value merged with the cloud's, part by part; the calendar
    // gives the start of day for the unpair rule.
    static OwnRelayedSettings merge(const OwnRelayedSettings& local,
                                    const std::optional<OwnRelayedSettings>& remote,
                                    const platform::Calendar& calendar);
};

// The part with the later update time; the remote part on a tie.
template <class Part>
std::optional<Part> pickNewerPart(const std::optional<Part>& local, const std::optional<Part>& remote) {
    if (!local)
        return remote;
    if (!remote)
        return local;
    return local->updatedAt > remote->updatedAt ? local : remote;
}

std::optional<platform::Date> pickLatestDate(const std::vector<platform::Date>& dates);
// The later of two dates; an absent one is ignored.
std::optional<platform::Date> latestPresentDate(const std::optional<platform::Date>& a,
                                                const std::optional<platform::Date>& b);

} // namespace tandri
