/*
 * Declares the value type that turns names, counts, dates and states into finished sentences in
 * one language. A caller sets the language, then calls the method for the text it needs and gets a
 * new string back. The pairing and invitation-link methods are defined in KovaltPairingStrings.cpp
 * and the rest in KovaltStrings.cpp. Pairing methods take an optional name and fill in a default
 * through the private helpers, while the others expect the caller to have a name ready.
 */
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"
#include "Tandri/Cloud/ICloudAvailabilityProblem.h"
#include "Tandri/Model/AvatarBackground.h"
#include "Tandri/Model/EventVisibility.h"
#include "Tandri/Model/InvitationDisplayState.h"
#include "Tandri/Settings/AppLanguage.h"
#include "Tandri/Sharing/PairingGuideRole.h"
#include "Tandri/Sharing/PairingGuideStep.h"
#include "Tandri/Sharing/PairingStatus.h"
#include "Tandri/Sharing/ShareInvitationLinkFailure.h"

#include <optional>
#include <string>
#include <vector>

namespace tandri {

// Every text that takes a value, in the chosen language: Chinese when the
// language is Chinese, English otherwise. Cheap to build and pass by value.
struct KovaltStrings {
    // The type declares no constructor, so it can be built as KovaltStrings{AppLanguage::chinese}.
    // Left out, the language is English. Strings already returned do not change when this field
    // does, so ask for them again after a switch.
    AppLanguage language = AppLanguage::english;

    // The single test behind every choice of wording. A language added to AppLanguage would read
    // as English until the methods learn about it.
    bool isChinese() const { return language == AppLanguage::chinese; }

    // Dates, in a locale fixed by the language and the device's time zone.
    std::string formattedDay(platform::Date date,
                             const platform::TimeZone& timeZone = platform::TimeZone::current()) const;
    // The default zone is evaluated at each call, so a change of the current zone shows in the
    // next string. Pass a zone explicitly when the day must not depend on where the device is.
    std::string abbreviatedDate(platform::Date date,
                                const platform::TimeZone& timeZone = platform::TimeZone::current()) const;
    std::string shortTime(platform::Date date,
                          const platform::TimeZone& timeZone = platform::TimeZone::current()) const;
    std::string abbreviatedDateTime(platform::Date date,
                                    const platform::TimeZone& timeZone = platform::TimeZone::current()) const;

    // Calendar, invitations, comments, requests, notifications, settings, updates.
    std::string updateAvailableTitle(const std::string& version) const;
    std::string versionAvailable(const std::string& version) const;
    std::string commentedOnYourEvent(const std::string& name) const;
    std::string acceptedYourInvitation(const std::string& name) const;
    std::string declinedYourInvitation(const std::string& name) const;
    std::string createInviteHint(bool isPaired, bool invitesPartner) const;
    std::string authorizedFrom(platform::Date date,
                               const platform::TimeZone& timeZone = platform::TimeZone::current()) const;
    std::string alreadyPairedReplaceWarning(const std::string& name) const;
    // Takes the raw string rather than a CalendarMode, which lets it accept a value the enum does
    // not know.
    std::string calendarModeTitle(const std::string& rawValue) const;
    std::string cloudKitShareFailed(const std::string& message) const;
    std::string wantsToJoin(const std::string& name) const;
    std::string couldNotAnswerRequest(const std::string& message) const;
    std::string couldNotSendJoinRequest(const std::string& message) const;
    std::string cloudKitAccountStatus(const std::string& status) const;
    std::string visibilityTitle(EventVisibility visibility) const;
    std::string pairingStatusTitle(PairingStatus status) const;
    std::string nameWithNote(const std::string& name, const std::string& note) const;
    std::string wantsToView(const std::string& name, const std::string& what) const;
    std::string invitationStatusTitle(InvitationDisplayState state) const;
    // The time arrives already formatted and is inserted as it is. Take it from shortTime on the
    // same object, so that its language matches the sentence.
    std::string partnerConflictNotice(const std::string& title, const std::string& time,
                                      int extraCount) const;
    std::string calendarsSharedWith(const std::string& name) const;
    std::string otherDeviceCalendarsNote(const std::vector<std::string>& titles) const;
    std::string requestedSummary(const std::string& range, const std::string& status) const;
    // n is an ordinal that the caller has already worked out: 1 gives "Day 1 paired". Nothing is
    // added to it here.
    std::string pairedDayCount(int n) const;
    std::string pairedSinceTitle(const std::string& name, const std::string& since) const;
    std::string bothFreeSlot(int hour) const;
    std::string commentCount(int n) const;
    std::string invitationsToAnswerCount(int n) const;
    std::string avatarForName(const std::string& name) const;
    std::string avatarRingExplanation(const std::string& name) const;
    std::string avatarBackgroundName(AvatarBackground background) const;

    // Pairing and invitation links. An absent name reads "your partner" ("TA").
    std::string openPartnerInviteTitle(const std::optional<std::string>& name) const;
    // Set the flag only once the partner has accepted this user's link, since the text then
    // promises that opening theirs finishes the pairing.
    std::string acceptInviteExplanation(const std::optional<std::string>& name,
                                        bool partnerAlreadyAcceptedYours) const;
    std::string pairingStepCounter(PairingGuideStep step) const;
    std::string remindPartnerTitle(const std::optional<std::string>& name) const;
    std::string sendInviteBackTitle(const std::optional<std::string>& name) const;
    std::string inviteLinkKeyNotice(bool isReturnLink, const std::optional<std::string>& name) const;
    // isReturnLink must agree with the value given to inviteLinkKeyNotice for the same link, or
    // sender and partner are told different things about what is left to do.
    std::string invitationShareMessage(const std::string& installURL, const std::string& link,
                                       bool isReturnLink) const;
    std::string acceptedPartnerCalendarTitle(const std::optional<std::string>& name) const;
    std::string sendLinkBackPrompt(const std::optional<std::string>& name) const;
    std::string iCloudSignInHelpMessage(const std::string& installURL) const;
    std::string invitationLinkFailureMessage(const ShareInvitationLinkPolicy::Failure& failure) const;
    std::string iCloudProblemMessage(ICloudAvailabilityPolicy::Problem problem) const;
    // Step comes before role here, the reverse of the two guide methods below.
    std::string pairingStepActor(PairingGuideStep step, PairingGuideRole role) const;
    // Call this and pairingGuideExplanation with the same role, step and name, as the second text
    // expands on the first.
    std::string pairingGuideStatusLine(PairingGuideRole role, PairingGuideStep step,
                                       const std::optional<std::string>& name) const;
    std::string pairingGuideExplanation(PairingGuideRole role, PairingGuideStep step,
                                        const std::optional<std::string>& name) const;

private:
    // The partner's name, or the default in mid-sentence ("your partner", "TA").
    std::string partner(const std::optional<std::string>& name) const;
    // The same at the start of a sentence ("Your partner", "TA").
    std::string sentencePartner(const std::optional<std::string>& name) const;
};

} // namespace tandri
