// How the settings store becomes the value its user's devices relay to each
// other, and how it takes over what they relayed.
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Settings/CalendarReferenceMatching.h"
#include "Tandri/Settings/RelayedPairingRules.h"
#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

using platform::text::trimmedOrNil;

namespace {

// A missing stamp loses to any relayed one. Equal stamps are not newer, so a value that comes back
// with the stamp already held here is not adopted again.
bool isNewerThan(const std::optional<platform::Date>& stamp, platform::Date updatedAt) {
    return !stamp || *stamp < updatedAt;
}

// For dates that carry no stamp of their own: the later date wins, so adoption never moves one
// backwards. An absent relayed date changes nothing, and an absent stored one counts as the
// distant past.
bool isLaterThanStored(const std::optional<platform::Date>& relayed,
                       const std::optional<platform::Date>& stored) {
    return relayed && *relayed > stored.value_or(platform::Date::distantPast());
}

// Both present after trimming, and equal.
bool sameMember(const std::string& relayedID, const std::optional<std::string>& storedID) {
    const auto relayed = trimmedOrNil(relayedID);
    // The check on the relayed ID matters because two absent optionals compare equal; without it,
    // two blank IDs would pass as the same member.
    return relayed && relayed == trimmedOrNil(storedID);
}

// Sets the flag to true unless it already is, so nothing is rewritten needlessly.
void raise(SettingsStore& store, const platform::Observable<bool>& flag, void (SettingsStore::*set)(bool)) {
    if (!flag.get())
        (store.*set)(true);
}

} // namespace

// Starts from the empty value and fills in a part only when its conditions hold, so an absent part
// tells the receiver nothing and leaves its setting untouched.
OwnRelayedSettings
SettingsStore::buildRelayedSettings(const std::optional<std::vector<CalendarDescriptor>>& calendars) const {
    OwnRelayedSettings settings = OwnRelayedSettings::empty();
    const auto partnerID = trimmedOrNil(partnerShareOwnerID_.get());
    // The note travels only once the user has been prompted about this partner, and together with
    // the partner's ID, which adoptPartnerNote checks against its own partner.
    if (hasPromptedPartnerNoteForCurrentPairing_.get() && partnerID)
        if (const auto stamp = effectivePartnerNoteUpdatedAt())
            settings.partnerNote = OwnRelayedSettings::PartnerNote{
                *partnerID, partnerNoteName_.get(), MemberAvatar::normalized(partnerAvatarOverride_.get()),
                *stamp};
    // Without a calendar list the selection cannot be turned into references, so the stored ones
    // are passed on unchanged. An empty result leaves the part out, even when a stamp exists.
    const auto references =
        calendars ? relayedCalendarReferencesForSelection(relayedCalendarReferences_.get(),
                                                          selectedCalendarIDs_.get(), *calendars)
                  : relayedCalendarReferences_.get();
    if (!references.empty())
        if (const auto stamp = effectiveCalendarSelectionUpdatedAt())
            settings.calendars =
                OwnRelayedSettings::Calendars{{references.begin(), references.end()}, *stamp};
    if (const auto stamp = effectiveDefaultVisibilityUpdatedAt())
        settings.defaultVisibility =
            OwnRelayedSettings::Value{std::string(rawValue(defaultVisibility_.get())), *stamp};
    if (const auto stamp = effectiveAppLanguageUpdatedAt())
        settings.language = OwnRelayedSettings::Value{std::string(rawValue(appLanguage_.get())), *stamp};
    settings.lastSeenActivityAt = lastSeenActivityAt_.get();
    // A recovered pairing day is a guess of this device and never travels.
    if (pairingDate_.get() && !pairingDateIsRecovered_.get() && partnerID)
        settings.pairing =
            OwnRelayedSettings::Pairing{*partnerID, *pairingDate_.get(), pairingConfirmedAt_.get()};
    // Sent whether or not a pairing is, so that the receiver can tell a pairing from before the
    // unpair from a later one.
    settings.pairingClearedAt = pairingClearedAt_.get();
    settings.macUploadsOwnEventsAt = macUploadsOwnEventsAt_.get();
    return settings;
}

void SettingsStore::adoptRelayedSettings(const OwnRelayedSettings& settings,
                                         const std::optional<std::vector<CalendarDescriptor>>& calendars,
                                         const platform::Calendar& calendar) {
    // Lowers the flag on every way out, exceptions included. While it is up, the value setters do
    // not stamp the current time; otherwise an adopted value would look newer here than on the
    // device it came from. The destructor sets false rather than the earlier state, so adoptions
    // must not be nested.
    struct Adopting {
        explicit Adopting(bool& flag) : flag(flag) { flag = true; }
        ~Adopting() { flag = false; }
        bool& flag;
    } adopting(isAdoptingRelayedSettings);

    if (settings.partnerNote)
        adoptPartnerNote(*settings.partnerNote);
    // Without a calendar list (no full calendar access) the part waits.
    if (settings.calendars && calendars)
        adoptCalendars(*settings.calendars, *calendars);
    // A raw value that maps to no case skips the whole part, stamp included, so the stored stamp
    // never vouches for a value that was not taken.
    if (const auto& part = settings.defaultVisibility)
        if (const auto visibility = fromRawValue<EventVisibility>(part->rawValue);
            visibility && isNewerThan(effectiveDefaultVisibilityUpdatedAt(), part->updatedAt)) {
            if (*visibility != defaultVisibility_.get())
                setDefaultVisibility(*visibility);
            // Taken even when the value was already equal, so that both devices end up with the
            // same stamp. This setter is called explicitly and stores the relayed time, not the
            // current one.
            setDefaultVisibilityUpdatedAt(part->updatedAt);
        }
    if (const auto& part = settings.language)
        if (const auto language = fromRawValue<AppLanguage>(part->rawValue);
            language && isNewerThan(effectiveAppLanguageUpdatedAt(), part->updatedAt)) {
            if (*language != appLanguage_.get())
                setAppLanguage(*language);
            setAppLanguageUpdatedAt(part->updatedAt);
        }
    if (isLaterThanStored(settings.lastSeenActivityAt, lastSeenActivityAt_.get()))
        setLastSeenActivityAt(settings.lastSeenActivityAt);
    if (isLaterThanStored(settings.macUploadsOwnEventsAt, macUploadsOwnEventsAt_.get()))
        setMacUploadsOwnEventsAt(settings.macUploadsOwnEventsAt);
    // Must come before adoptPairing, which reads the stored unpair date and so also takes account
    // of an unpair that arrives in the same value. Only the date is taken over; clearPairing is
    // not run.
    if (isLaterThanStored(settings.pairingClearedAt, pairingClearedAt_.get()))
        setPairingClearedAt(settings.pairingClearedAt);
    if (settings.pairing)
        adoptPairing(*settings.pairing, calendar);
}

void SettingsStore::adoptPartnerNote(const OwnRelayedSettings::PartnerNote& note) {
    // A note about someone else than the current partner is ignored.
    if (!sameMember(note.partnerID, partnerShareOwnerID_.get()) ||
        !isNewerThan(effectivePartnerNoteUpdatedAt(), note.updatedAt))
        return;
    if (note.noteName != partnerNoteName_.get())
        setPartnerNoteName(note.noteName);
    // Normalized before the comparison, so an unusable avatar counts as none. A relayed note
    // without an override removes the one stored here.
    if (auto avatar = MemberAvatar::normalized(note.avatarOverride); avatar != partnerAvatarOverride_.get())
        setPartnerAvatarOverride(std::move(avatar));
    setPartnerNoteUpdatedAt(note.updatedAt);
    // Another device has already asked the user about this partner.
    raise(*this, hasPromptedPartnerNoteForCurrentPairing_,
          &SettingsStore::setHasPromptedPartnerNoteForCurrentPairing);
    raise(*this, hasShownPairingSafetyNoticeForCurrentPairing_,
          &SettingsStore::setHasShownPairingSafetyNoticeForCurrentPairing);
}

void SettingsStore::adoptCalendars(const OwnRelayedSettings::Calendars& part,
                                   const std::vector<CalendarDescriptor>& calendars) {
    if (!isNewerThan(effectiveCalendarSelectionUpdatedAt(), part.updatedAt))
        return;
    // The set drops duplicates and order, so the comparison with the stored references below sees
    // only real differences.
    std::set<CalendarReference> references(part.references.begin(), part.references.end());
    // References that match nothing here leave this device's selection alone.
    if (auto ids = calendarIDsForReferences(references, calendars);
        !ids.empty() && ids != selectedCalendarIDs_.get())
        setSelectedCalendarIDs(std::move(ids));
    // Stored even when nothing matched on this device, so buildRelayedSettings still has them to
    // pass on when it gets no calendar list. The stamp below is taken in that case too.
    if (references != relayedCalendarReferences_.get())
        setRelayedCalendarReferences(std::move(references));
    setCalendarSelectionUpdatedAt(part.updatedAt);
}

void SettingsStore::adoptPairing(const OwnRelayedSettings::Pairing& pairing,
                                 const platform::Calendar& calendar) {
    const auto& storedDate = pairingDate_.get();
    const auto& clearedAt = pairingClearedAt_.get();
    if (sameMember(pairing.partnerID, partnerShareOwnerID_.get()) &&
        pairingSurvivesUnpair(pairing, clearedAt, calendar)) {
        // The relayed day wins when none is stored, when the stored one is only recovered, when
        // the stored one lies before the day of the unpair, or when it is earlier. With 12 stored
        // and 10 relayed, 10 is taken; with 10 stored and 12 relayed, 10 stays, unless an unpair
        // on day 11 makes the stored day stale. A day stored on 11 itself is not stale by that
        // rule.
        const bool adoptDay = !storedDate || pairingDateIsRecovered_.get() ||
                              (clearedAt && *storedDate < calendar.startOfDay(*clearedAt)) ||
                              pairing.date < *storedDate;
        if (adoptDay) {
            setPairingDate(pairing.date);
            setPairingDateIsRecovered(false);
            // The confirmation belongs to the day, so it is replaced along with it, even by an
            // absent one.
            setPairingConfirmedAt(pairing.confirmedAt);
            return;
        }
    }
    // Reached when the day was not taken over. A later confirmation is then accepted only for
    // exactly the stored day, since one for another day says nothing about this one.
    if (isLaterThanStored(pairing.confirmedAt, pairingConfirmedAt_.get()) &&
        trimmedOrNil(pairing.partnerID) == trimmedOrNil(partnerShareOwnerID_.get()) && storedDate &&
        *storedDate == pairing.date)
        setPairingConfirmedAt(pairing.confirmedAt);
}

} // namespace tandri
