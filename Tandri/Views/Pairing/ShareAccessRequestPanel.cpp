/*
 * Shows requests to join the shared calendar from both sides: the notice of a request the user has
 * sent, and a card for each person asking to be let in. The body reads settings and inbox on the
 * main actor, while a poll tied to the view keeps them current. Cloud calls run on workers and
 * bring their results back to the main actor, where the inbox, the settings and the view state are
 * touched. Answers works through one tap at a time; Poll chains one pass after another, and both
 * end in a sync request when access has changed.
 */
#include "Tandri/Views/Pairing/ShareAccessRequestPanel.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/Views.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Model/TrimmedNonEmptyStrings.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessDecisions.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "Tandri/Sharing/ShareInvitationLinkPolicy.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Pairing/InboxRefreshOnWorkers.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <exception>

namespace tandri {

using namespace platform::ui;

namespace {

using Dependencies = std::shared_ptr<const ShareAccessRequestPanelDependencies>;

// The answers, one at a time: the busy requester is set at the tap (so every
// card's buttons are disabled in the tree drawn next), the cloud call runs
// away from the main actor after that, and its outcome is applied back on it.
struct Answers {
    // Shared ownership keeps these alive in the copies that closures carry, even after the panel
    // has gone. The workers and the actor are plain pointers and must outlive every call in
    // flight.
    Dependencies dependencies;
    std::shared_ptr<SettingsStore> settings;
    State<std::optional<std::string>> busyRequesterID;
    State<std::optional<std::string>> errorMessage;
    CloudCallWorkers* workers;
    platform::MainActor* actor;

    // Runs on the main actor from a button. Every path from here must end by clearing
    // busyRequesterID, or all the cards stay disabled.
    void answer(const std::string& requesterID, bool approves) const {
        // Stops a second tap that arrives before the disabled buttons are drawn.
        if (busyRequesterID.get())
            return;
        auto service = dependencies->cloudService();
        busyRequesterID.set(requesterID);
        // Clears the message of an earlier attempt, so an error on screen belongs to the latest
        // answer.
        errorMessage.set(std::nullopt);
        // No cloud call is made in this case and the answer counts as carried out. It is still
        // posted, so the busy state is set first, as on the normal path.
        if (!service->accessRequestsAvailable()) {
            actor->post(
                [answers = *this, requesterID, approves] { answers.answered(requesterID, approves, true); });
            return;
        }
        actor->post([answers = *this, service, requesterID, approves] {
            answers.workers->start(
                [service, requesterID, approves](const platform::CancellationToken&) {
                    // Approving can come back false without an exception, when nobody was let in.
                    // That is kept apart from a thrown error, which arrives as a failed result.
                    if (approves)
                        return approveRequester(*service, requesterID);
                    denyRequester(*service, requesterID);
                    // A refusal has no such outcome. It returns true so that the shared completion
                    // does not take it for an approval that let nobody in.
                    return true;
                },
                [answers, requesterID, approves](CallResult<bool> letIn) {
                    // Tests whether the call finished, not whether it returned true; the value
                    // itself is passed on to be judged in answered.
                    if (letIn)
                        answers.answered(requesterID, approves, letIn.value());
                    else
                        answers.failed(withException(letIn.error(), [&answers](const std::exception& error) {
                            return userMessageForCloudKitError(
                                error, resolveAppLanguage(answers.dependencies->defaults,
                                                          answers.dependencies->preferredLanguages));
                        }));
                });
        });
    }

    // The end of both a thrown error and an approval that let nobody in. The requester stays in
    // the inbox, and clearing the busy ID makes the buttons usable for another try.
    void failed(const std::string& message) const {
        errorMessage.set(KovaltStrings{settings->appLanguage().get()}.couldNotAnswerRequest(message));
        busyRequesterID.set(std::nullopt);
    }

    void answered(const std::string& requesterID, bool approves, bool letIn) const {
        if (!letIn) {
            // Nobody was let in: the list is read again, and no sync pretends a pairing.
            failed(settings->appLanguage().get() == AppLanguage::chinese
                       ? "对方已不在等待，或已经有人加入。"
                       : "They're no longer waiting, or someone has already joined.");
            refreshInboxOnWorkers(dependencies->inbox, dependencies->cloudService(), *settings, *workers);
            return;
        }
        // Removed before the busy ID is cleared, so the answered card cannot come back with live
        // buttons.
        dependencies->inbox.removeRequester(requesterID);
        // A refusal changes nothing that a sync would have to fetch, so it ends here.
        if (!approves) {
            busyRequesterID.set(std::nullopt);
            return;
        }
        // Posted, so the list without the card is drawn before the sync runs.
        actor->post([answers = *this] {
            // After an approval the busy ID is held until the sync has been requested, which keeps
            // the other cards from being answered in between.
            answers.dependencies->requestSync();
            answers.busyRequesterID.set(std::nullopt);
        });
    }
};

// One pass of the poll, then the next one after 5 or 30 seconds, until the
// token is cancelled (the identity changed, or the panel went) or nothing is
// left to watch. The inbox, the settings and the sender's notice are the main
// actor's; each cloud half runs on the workers with what it needs read before.
struct Poll {
    Dependencies dependencies;
    std::shared_ptr<SettingsStore> settings;
    // Travels with every copy of the poll, so a pass that was already scheduled finds the
    // cancellation when it starts.
    platform::CancellationToken token;
    CloudCallWorkers* workers;
    platform::MainActor* actor;

    // What the worker half brings back. An absent reading means the inbox was not asked in this
    // pass, which differs from a reading without requesters.
    struct Found {
        std::optional<ShareAccessRequestInbox::Reading> reading;
        bool requestApproved = false;
    };

    // Runs on the main actor. Passes of one poll never overlap, because the next is scheduled only
    // when the current one has finished.
    void pass() const {
        if (token.isCancelled())
            return;
        // Asked for anew at each pass, then handed through to apply, so one pass works with one
        // service throughout.
        auto service = dependencies->cloudService();
        const bool owns = ShareAccessRequestPanel::acceptsJoinRequests(*settings, *service);
        const bool waits = settings->pendingShareAccessRequestURL().get().has_value();
        // Returns without scheduling another pass. These are the same three conditions that make
        // up the task's identity in body, so when one of them turns true the view starts a new
        // poll.
        if (!owns && !waits && !ShareAccessRequestPanel::watchesForOutsideApproval(*settings, *service))
            return;
        // The settings are read into the captures here, on the main actor. The worker must use
        // these copies and not reach through the poll's settings pointer.
        workers->start(
            [poll = *this, service, owns, waits, outgoing = settings->outgoingShareParticipantIDs().get(),
             partner = settings->partnerShareOwnerID().get(),
             knownOwners = settings->pendingShareAccessRequestZoneOwnerIDs().get()](
                const platform::CancellationToken&) {
                Found found;
                if (owns)
                    found.reading = ShareAccessRequestInbox::read(*service, outgoing, partner);
                // Independent of the inbox reading: one pass may do both, since a user can own a
                // share and wait on someone else's.
                if (waits)
                    found.requestApproved = poll.zoneOfNewOwnerAppeared(*service, knownOwners);
                return found;
            },
            [poll = *this, service](CallResult<Found> found) {
                // A pass that failed is asked again at the next one.
                if (found)
                    poll.apply(service, std::move(found.value()));
                else
                    poll.next();
            });
    }

    bool zoneOfNewOwnerAppeared(CloudKitCoupleSpaceService& service,
                                const std::vector<std::string>& knownOwners) const {
        // Caught here and not left to fail the whole call, so an inbox reading made earlier in the
        // same pass is still applied.
        try {
            std::vector<std::string> owners;
            for (const auto& zone : service.fetchSharedCoupleSpaceZoneIDs(token))
                owners.push_back(zone.ownerName);
            // Compares with the owners recorded with the pending request. If A was known then and
            // the zones now belong to A and B, B is new and the request counts as approved; A
            // alone does not count.
            return containsNewZoneOwner(owners, knownOwners);
        } catch (const std::exception&) {
            return false; // the next pass asks again
        }
    }

    // What was found happened in the cloud, so it is applied even when the
    // poll was stopped meanwhile; only the pass's further steps end then.
    void apply(const std::shared_ptr<CloudKitCoupleSpaceService>& service, Found found) const {
        // The inbox takes in the reading and returns whether a sync is called for. The test for a
        // reading comes first, as there is none when the user takes no requests.
        if (found.reading && dependencies->inbox.apply(std::move(*found.reading)))
            dependencies->requestSync();
        if (found.requestApproved)
            dependencies->requestSync();
        if (token.isCancelled())
            return;
        // Evaluated again here and not carried over from the start of the pass, since the settings
        // may have changed during the cloud call.
        if (!ShareAccessRequestPanel::watchesForOutsideApproval(*settings, *service)) {
            next();
            return;
        }
        workers->start(
            [service](const platform::CancellationToken&) {
                return ShareAccessRequestSender::findsShareApprovedOutsideApp(*service);
            },
            [poll = *this](CallResult<bool> approved) {
                // The settings are checked once more after the second call, so nothing is
                // announced if the situation changed meanwhile. A failed call counts as not found
                // and the poll goes on.
                if (approved && approved.value() &&
                    ShareAccessRequestSender::mayFindShareApprovedOutsideApp(*poll.settings))
                    ShareAccessRequestSender::announceShareApprovedOutsideApp(
                        poll.dependencies->defaults, poll.dependencies->notificationCenter);
                poll.next();
            });
    }

    void next() const {
        if (token.isCancelled())
            return;
        // A pending request of the user's own, or a share that takes requests, brings the next
        // pass after 5 seconds. Watching only for an approval made outside the app waits 30.
        const bool soon =
            settings->pendingShareAccessRequestURL().get() || dependencies->inbox.shareTakesRequests().get();
        actor->postAfter(soon ? 5 : 30, [poll = *this] { poll.pass(); });
    }
};

std::string wordOf(bool value) {
    return value ? "true" : "false";
}

} // namespace

// True while the user has a side to join, by having started a pairing or having a partner's share,
// and nobody is recorded in the outgoing share yet. One participant ID is enough to end it, so a
// space with a partner in it offers no further approvals.
bool ShareAccessRequestPanel::acceptsJoinRequests(const SettingsStore& settings,
                                                  const CloudKitCoupleSpaceService& service) {
    return service.accessRequestsAvailable() && settings.outgoingShareParticipantIDs().get().empty() &&
           (settings.hasStartedPairing().get() || settings.partnerShareOwnerID().get().has_value());
}

// True while neither direction is linked and no request is pending. Values are trimmed first, so a
// blank owner or participant ID counts as none. It can hold together with acceptsJoinRequests, for
// example after pairing was started but before anyone has joined.
bool ShareAccessRequestPanel::watchesForOutsideApproval(const SettingsStore& settings,
                                                        const CloudKitCoupleSpaceService& service) {
    return service.accessRequestsAvailable() &&
           !platform::text::trimmedOrNil(settings.partnerShareOwnerID().get()) &&
           !settings.pendingShareAccessRequestURL().get() &&
           trimmedNonEmptyStrings(settings.outgoingShareParticipantIDs().get()).empty();
}

Node ShareAccessRequestPanel::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const TextPairs t{viewLanguage(context) == AppLanguage::chinese};
    const KovaltStrings strings{viewLanguage(context)};
    const auto pendingURL = settings->pendingShareAccessRequestURL().get();
    const auto& offered = dependencies->inbox.offered().get();
    const auto service = dependencies->cloudService();
    const bool owns = acceptsJoinRequests(*settings, *service);
    const bool watches = watchesForOutsideApproval(*settings, *service);
    // Every button closure below copies this whole object. The copies share the same two view
    // states, so an outcome that arrives after a redraw still reaches the panel.
    const Answers answers{dependencies,
                          settings,
                          context.state("busyRequesterID", std::optional<std::string>{}),
                          context.state("errorMessage", std::optional<std::string>{}),
                          context.environment(cloudCallWorkersKey),
                          &context.mainActor()};

    // The second argument is the task's identity, such as "true-false-true" for a user who takes
    // requests, has none pending and watches for outside approval. A change in any part cancels
    // the running poll and starts another, which begins with a pass at once.
    context.task("poll", wordOf(owns) + "-" + wordOf(pendingURL.has_value()) + "-" + wordOf(watches),
                 [dependencies = dependencies, settings, workers = answers.workers,
                  actor = answers.actor](const platform::CancellationToken& token) {
                     Poll{dependencies, settings, token, workers, actor}.pass();
                 });

    std::vector<Node> rows;
    const TandriCardModifier card{16, TandriPalette::surface()};
    // Clearing the pending request is all that Stop waiting does here. The next body then drops
    // this card and the task's identity changes with it.
    if (pendingURL)
        rows.push_back(
            card.apply(
                    vstack({hstack({progressView(),
                                    text(t("Request sent", "已向对方发送加入请求"))
                                        .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                                        .foregroundColor(TandriPalette::primaryText())},
                                   VerticalAlignment::center, 8),
                            text(t("Waiting for your partner to let you in. This updates by itself once they "
                                   "approve.",
                                   "等对方同意。对方同意后这里会自动更新。"))
                                .fontStyle(Font::of(TextStyle::footnote))
                                .foregroundColor(TandriPalette::secondaryText()),
                            button(text(t("Stop waiting", "不等了"))
                                       .fontStyle(Font::of(TextStyle::footnote))
                                       .foregroundColor(TandriPalette::secondaryText()),
                                   [settings] { settings->clearPendingShareAccessRequest(); })
                                .buttonStyled(ButtonStyleKind::borderless)},
                           HorizontalAlignment::leading, 8))
                .accessibilityIdentifier("share-access-request-waiting"));

    // Requesters still in the inbox are not shown once the user no longer takes requests.
    if (owns) {
        const auto busy = answers.busyRequesterID.get();
        for (const auto& requester : offered) {
            const std::string name = trimmedOrFallback(requester.displayName, t("Someone", "对方"));
            // An empty busy ID equals no requester's ID, so the spinner appears only in the card
            // being answered. It takes the Approve label's place whichever of the two buttons was
            // tapped, while the buttons of all cards are disabled.
            Node approveLabel = busy == requester.id ? progressView() : text(t("Approve", "同意"));
            Node buttons = hstack({button(std::move(approveLabel),
                                          [answers, id = requester.id] { answers.answer(id, true); })
                                       .buttonStyled(TandriPrimaryButtonStyle{})
                                       .accessibilityIdentifier("share-access-approve"),
                                   button(text(t("Decline", "拒绝")),
                                          [answers, id = requester.id] { answers.answer(id, false); })
                                       .buttonStyled(TandriSecondaryButtonStyle{})
                                       .accessibilityIdentifier("share-access-deny")},
                                  VerticalAlignment::center, 12)
                               .disabledIf(busy.has_value());
            // Identified by requester, so when one card goes the others keep their identity as
            // they move up.
            rows.push_back(
                card.apply(vstack({text(strings.wantsToJoin(name))
                                       .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                                       .foregroundColor(TandriPalette::primaryText()),
                                   text(requester.contact.value_or(
                                            t("No email or phone number shown", "未显示邮箱或手机号")))
                                       .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
                                       .foregroundColor(TandriPalette::primaryText()),
                                   text(t("Approving lets them see your calendar. Only approve your partner.",
                                          "同意后对方就能看到你的日程。只同意你的另一半。"))
                                       .fontStyle(Font::of(TextStyle::footnote))
                                       .foregroundColor(TandriPalette::secondaryText()),
                                   std::move(buttons)},
                                  HorizontalAlignment::leading, 10))
                    .identified(requester.id));
        }
    }
    // Stands outside the owner's block, so a failure stays readable even when the cards have gone.
    if (const auto error = answers.errorMessage.get())
        rows.push_back(
            text(*error).fontStyle(Font::of(TextStyle::footnote)).foregroundColor(TandriPalette::danger()));
    return vstack(std::move(rows), HorizontalAlignment::leading, 12);
}

} // namespace tandri
