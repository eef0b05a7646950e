/*
 * Turns the relayed settings into JSON bytes and back, and merges two devices' copies into one.
 * Encoding runs from encoded through toJson to a helper for each nested part, and decoding runs
 * the other way from decoded through fromJson, where a bad value in any known part throws and no
 * half-filled result gets out. The merge goes part by part and by date: a part with an update time
 * is taken whole from one side, a bare date takes the later of the two, and the pairing follows
 * the rules in RelayedPairingRules, which need the merged unpair date first.
 */
#include "Tandri/Settings/OwnRelayedSettings.h"

#include "Tandri/Settings/RelayedPairingRules.h"

namespace tandri {

using platform::json::Json;
using platform::json::JsonDecodingError;

namespace {

// Hands its argument back so that the check can sit inside an expression, as it does for each
// reference in decodeCalendars. The part name only feeds the error text.
const Json& requiredObject(const Json& json, std::string_view part) {
    if (!json.is_object())
        throw JsonDecodingError("OwnRelayedSettings \"" + std::string(part) +
                                "\": expected an object, found " + json.type_name());
    return json;
}

platform::Date requiredDate(const Json& object, std::string_view key) {
    return platform::json::decodeDate(platform::json::requiredMember(object, key), key);
}

// Only a key without a value gives absent; a value that is present but does not read as a date
// still throws.
std::optional<platform::Date> optionalDate(const Json& object, std::string_view key) {
    const Json* member = platform::json::presentMember(object, key);
    return member ? std::optional(platform::json::decodeDate(*member, key)) : std::nullopt;
}

Json encodeValue(const OwnRelayedSettings::Value& value) {
    return Json{{"rawValue", value.rawValue}, {"updatedAt", platform::json::encodeDate(value.updatedAt)}};
}

OwnRelayedSettings::Value decodeValue(const Json& json, std::string_view part) {
    requiredObject(json, part);
    return {platform::json::requiredString(json, "rawValue"), requiredDate(json, "updatedAt")};
}

Json encodePartnerNote(const OwnRelayedSettings::PartnerNote& note) {
    Json json{{"noteName", note.noteName},
              {"partnerID", note.partnerID},
              {"updatedAt", platform::json::encodeDate(note.updatedAt)}};
    // The key is left out instead of being written as null, so a note without an override has no
    // "avatarOverride" member at all.
    if (note.avatarOverride)
        json["avatarOverride"] = Json(note.avatarOverride->toJson());
    return json;
}

OwnRelayedSettings::PartnerNote decodePartnerNote(const Json& json) {
    requiredObject(json, "partnerNote");
    // The initialisers follow the field order of PartnerNote. The first two are both strings, so
    // swapping them would still compile and would put the name where the ID belongs.
    OwnRelayedSettings::PartnerNote note{platform::json::requiredString(json, "partnerID"),
                                         platform::json::requiredString(json, "noteName"), std::nullopt,
                                         requiredDate(json, "updatedAt")};
    if (const Json* avatar = platform::json::presentMember(json, "avatarOverride"))
        note.avatarOverride = MemberAvatar::fromJson(*avatar);
    return note;
}

Json encodeCalendars(const OwnRelayedSettings::Calendars& calendars) {
    // Starting from an explicit array makes an empty list come out as an array, which
    // decodeCalendars insists on.
    Json references = Json::array();
    for (const auto& reference : calendars.references)
        references.push_back(Json(reference.toJson()));
    return Json{{"references", std::move(references)},
                {"updatedAt", platform::json::encodeDate(calendars.updatedAt)}};
}

OwnRelayedSettings::Calendars decodeCalendars(const Json& json) {
    requiredObject(json, "calendars");
    const Json& references = platform::json::requiredMember(json, "references");
    // An empty array passes. It gives a calendars part without references, which is not the same
    // as an absent part: it has an update time and can win a merge, so a cleared selection reaches
    // the other devices.
    if (!references.is_array())
        throw JsonDecodingError(std::string("OwnRelayedSettings \"references\": expected an array, found ") +
                                references.type_name());
    OwnRelayedSettings::Calendars calendars{{}, requiredDate(json, "updatedAt")};
    // One entry that is not an object fails the whole decode; entries are not skipped, so the list
    // never comes back shorter than it was stored.
    for (const Json& reference : references)
        calendars.references.push_back(CalendarReference::fromJson(requiredObject(reference, "references")));
    return calendars;
}

Json encodePairing(const OwnRelayedSettings::Pairing& pairing) {
    Json json{{"date", platform::json::encodeDate(pairing.date)}, {"partnerID", pairing.partnerID}};
    if (pairing.confirmedAt)
        json["confirmedAt"] = platform::json::encodeDate(*pairing.confirmedAt);
    return json;
}

OwnRelayedSettings::Pairing decodePairing(const Json& json) {
    requiredObject(json, "pairing");
    return {platform::json::requiredString(json, "partnerID"), requiredDate(json, "date"),
            optionalDate(json, "confirmedAt")};
}

// Callers name Part themselves because it appears only in the return type and cannot be deduced.
// The decoder runs only for a present member, and what it throws passes through.
template <class Part, class Decode>
std::optional<Part> optionalPart(const Json& object, std::string_view key, Decode decode) {
    const Json* member = platform::json::presentMember(object, key);
    return member ? std::optional<Part>(decode(*member)) : std::nullopt;
}

} // namespace

Json OwnRelayedSettings::toJson() const {
    // Begins as an object so that settings with no part set still encode as one; fromJson refuses
    // anything else at the top level.
    Json json = Json::object();
    if (partnerNote)
        json["partnerNote"] = encodePartnerNote(*partnerNote);
    if (calendars)
        json["calendars"] = encodeCalendars(*calendars);
    if (defaultVisibility)
        json["defaultVisibility"] = encodeValue(*defaultVisibility);
    if (language)
        json["language"] = encodeValue(*language);
    if (lastSeenActivityAt)
        json["lastSeenActivityAt"] = platform::json::encodeDate(*lastSeenActivityAt);
    if (pairing)
        json["pairing"] = encodePairing(*pairing);
    if (pairingClearedAt)
        json["pairingClearedAt"] = platform::json::encodeDate(*pairingClearedAt);
    if (macUploadsOwnEventsAt)
        json["macUploadsOwnEventsAt"] = platform::json::encodeDate(*macUploadsOwnEventsAt);
    return json;
}

platform::Data OwnRelayedSettings::encoded() const {
    return platform::dataFromString(platform::json::serialize(toJson()));
}

OwnRelayedSettings OwnRelayedSettings::fromJson(const Json& json) {
    requiredObject(json, "OwnRelayedSettings");
    OwnRelayedSettings settings;
    settings.partnerNote = optionalPart<PartnerNote>(json, "partnerNote", decodePartnerNote);
    settings.calendars = optionalPart<Calendars>(json, "calendars", decodeCalendars);
    // The lambda supplies the part name for the error text, since optionalPart calls its decoder
    // with the member alone.
    settings.defaultVisibility = optionalPart<Value>(
        json, "defaultVisibility", [](const Json& value) { return decodeValue(value, "defaultVisibility"); });
    settings.language = optionalPart<Value>(json, "language",
                                            [](const Json& value) { return decodeValue(value, "language"); });
    settings.lastSeenActivityAt = optionalDate(json, "lastSeenActivityAt");
    settings.pairing = optionalPart<Pairing>(json, "pairing", decodePairing);
    settings.pairingClearedAt = optionalDate(json, "pairingClearedAt");
    settings.macUploadsOwnEventsAt = optionalDate(json, "macUploadsOwnEventsAt");
    return settings;
}

OwnRelayedSettings OwnRelayedSettings::decoded(const platform::Data& bytes) {
    return fromJson(platform::json::parse(platform::stringFromData(bytes)));
}

OwnRelayedSettings OwnRelayedSettings::merge(const OwnRelayedSettings& local,
                                             const std::optional<OwnRelayedSettings>& remote,
                                             const platform::Calendar& calendar) {
    if (!remote)
        return local;
    // Worked out before the pairings, because both must be judged against the later unpair. If
    // this device unpaired on the 10th and the cloud still holds an unconfirmed pairing of the 5th
    // with no unpair, the 10th applies to both copies and the old pairing is dropped instead of
    // coming back.
    const auto clearedAt = latestPresentDate(local.pairingClearedAt, remote->pairingClearedAt);
    OwnRelayedSettings merged;
    // The note is chosen as a whole, so a nickname from one device is never combined with an
    // avatar from the other.
    merged.partnerNote = pickNewerPart(local.partnerNote, remote->partnerNote);
    merged.calendars = pickNewerPart(local.calendars, remote->calendars);
    merged.defaultVisibility = pickNewerPart(local.defaultVisibility, remote->defaultVisibility);
    merged.language = pickNewerPart(local.language, remote->language);
    merged.lastSeenActivityAt = latestPresentDate(local.lastSeenActivityAt, remote->lastSeenActivityAt);
    merged.pairing = mergePairings(local.pairing, remote->pairing, clearedAt, calendar);
    // Kept even when a pairing survived, so that a later merge with a device that still holds the
    // ended pairing drops it again.
    merged.pairingClearedAt = clearedAt;
    merged.macUploadsOwnEventsAt =
        latestPresentDate(local.macUploadsOwnEventsAt, remote->macUploadsOwnEventsAt);
    return merged;
}

// Starts from absent, not from some very early date, so an empty list gives absent and even the
// earliest possible date counts.
std::optional<platform::Date> pickLatestDate(const std::vector<platform::Date>& dates) {
    std::optional<platform::Date> latest;
    for (const auto& date : dates)
        if (!latest || date > *latest)
            latest = date;
    return latest;
}

std::optional<platform::Date> latestPresentDate(const std::optional<platform::Date>& a,
                                                const std::optional<platform::Date>& b) {
    std::vector<platform::Date> present;
    // With one date absent the list holds just the other, which then wins; with both absent it is
    // empty and so is the result.
    for (const auto& date : {a, b})
        if (date)
            present.push_back(*date);
    return pickLatestDate(present);
}

} // namespace tandri
