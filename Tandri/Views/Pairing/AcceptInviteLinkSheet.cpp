/*
 * Draws the sheet where a pasted message is searched for an invite link, looks that link up and
 * asks the user to confirm what was found. Text, busy flag, failure and found invite live in view
 * state, and each drawing derives the status row, buttons and alert from them. Open starts a
 * LookupTask, which posts to the main actor, calls the cloud on the workers and ends in finish.
 * That either sets a failure, closes the sheet or stores an invite, which raises the alert; only
 * its confirming button calls onAccept.
 */
#include "Tandri/Views/Pairing/AcceptInviteLinkSheet.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Pairing/TextPairs.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <exception>
#include <memory>

namespace tandri {

using namespace platform::ui;
using ShareInvitationLinkPolicy::Failure;
using ShareInvitationLinkPolicy::InputState;

namespace {

// An invite the last look-up found, waiting for the user's confirmation.
struct FoundInvite {
    // Made fresh for each finding and used as the alert's item key, so it does not identify the
    // share itself.
    std::string id;
    platform::cloudkit::ShareMetadata metadata;
    std::optional<std::string> ownerName;
    // True when the share's owner is among the outgoing participants read after the look-up; it
    // changes the explanation in the alert.
    bool completesPairing = false;
};
using FoundInviteCell = std::shared_ptr<const FoundInvite>; // null: none

// The link as the status row shows it: host and path, without query or fragment.
std::string hostAndPath(const std::string& url) {
    const auto schemeEnd = url.find("://");
    const std::string rest = schemeEnd == std::string::npos ? url : url.substr(schemeEnd + 3);
    return rest.substr(0, rest.find_first_of("?#"));
}

// The border, icon and text of the status row: one derivation from the text and the failure.
struct InputLook {
    Color border;
    const char* icon;
    Color iconColor;
    std::string status;
};

// A failure takes precedence over the text's state, so a link that was recognised but failed its
// look-up shows the error and not the green check.
InputLook inputLook(const InputState& state, const std::optional<Failure>& failure,
                    const KovaltStrings& strings, const TextPairs& t) {
    if (failure)
        return {TandriPalette::danger(), "exclamationmark.triangle.fill", TandriPalette::danger(),
                strings.invitationLinkFailureMessage(*failure)};
    switch (state.kind()) {
    case InputState::Kind::found:
        return {Color::green(), "checkmark.circle.fill", Color::green(),
                std::string(t("Invite link found", "已识别到邀请链接")) + "\n" + hostAndPath(state.url())};
    case InputState::Kind::empty:
        return {TandriPalette::hairline(), "doc.on.clipboard", TandriPalette::secondaryText(),
                t("Nothing pasted yet", "还没有粘贴内容")};
    // Leaves the switch for the orange warning below, which names both accepted link prefixes.
    case InputState::Kind::noLink:
        break;
    }
    using ShareInvitationLinkPolicy::chinaShareLinkPrefix;
    using ShareInvitationLinkPolicy::globalShareLinkPrefix;
    return {Color::orange(), "exclamationmark.circle.fill", Color::orange(),
            t.chinese ? "这段文字里没有邀请链接。链接以 " + globalShareLinkPrefix + " 或 " +
                            chinaShareLinkPrefix + " 开头。"
                      : "No invite link in this text. It starts with " + globalShareLinkPrefix + " or " +
                            chinaShareLinkPrefix + "."};
}

// One look-up at a time: the busy flag goes up in the button's action, the
// work is posted after it, so the busy sheet is drawn before the look-up runs.
struct LookupTask {
    // The task is copied into the callbacks, so it holds its own copy of the sheet and does not
    // depend on the drawing that made it.
    AcceptInviteLinkSheet sheet;
    State<bool> isLookingUp;
    State<std::optional<Failure>> failure;
    State<FoundInviteCell> invite;
    DismissAction dismiss;
    CloudCallWorkers* workers;
    platform::MainActor* actor;

    struct Found {
        AcceptInviteLinkSheet::LookedUp lookedUp;
        std::vector<std::string> participantIDs;
    };

    void start(const std::string& url) const {
        // A second tap that arrives before the button is redrawn as disabled ends here, since the
        // flag is already up.
        if (isLookingUp.get())
            return;
        isLookingUp.set(true);
        actor->post([task = *this, url] {
            // This optional hook runs inside the posted step, ahead of the worker call, and so
            // before any cloud work for this link.
            if (task.sheet.lookUpStarts)
                task.sheet.lookUpStarts();
            // The worker gets only the sheet's copy, the link and the token. View state is left to
            // the second callback, which receives the result or the error.
            task.workers->start(
                [sheet = task.sheet, url](const platform::CancellationToken& token) {
                    return lookUp(sheet, url, token);
                },
                [task](CallResult<Found> found) {
                    if (!found) {
                        // An exception from the look-up is turned into a Failure and takes the
                        // same way out as a failure returned as a value. There is no settle step
                        // to run in this case.
                        task.finish(withException(found.error(), ShareInvitationLinkPolicy::failure), {});
                        return;
                    }
                    // The presenter's side has settled when the sheet shows the outcome.
                    if (found.value().lookedUp.settle)
                        found.value().lookedUp.settle();
                    task.finish(found.value().lookedUp.result, found.value().participantIDs);
                });
        });
    }

    // Away from the main actor. The participants matter only for an invite, so they are read after it.
    static Found lookUp(const AcceptInviteLinkSheet& sheet, const std::string& url,
                        const platform::CancellationToken& token) {
        // The participant list starts empty and stays so unless an invite was found, which saves
        // the second call for failures and other outcomes.
        Found found{sheet.lookUp(url, token), {}};
        const auto* outcome = std::get_if<ShareInvitationLinkPolicy::LookupOutcome>(&found.lookedUp.result);
        if (outcome &&
            std::holds_alternative<ShareInvitationLinkPolicy::LookupOutcome::Invite>(outcome->value)) {
            try {
                found.participantIDs = sheet.outgoingParticipantIDs(token);
            } catch (const std::exception&) {
                // Without the list the invite is shown as one that does not finish the pairing.
            }
        }
        return found;
    }

    void finish(const AcceptInviteLinkSheet::LookupResult& result,
                const std::vector<std::string>& participantIDs) const {
        // Lowered before the result is examined, so every way out of finish leaves the sheet ready
        // for another look-up.
        isLookingUp.set(false);
        if (const auto* failed = std::get_if<Failure>(&result)) {
            failure.set(*failed);
            return;
        }
        // The failure case has returned above, so the result must hold a LookupOutcome here;
        // std::get would throw otherwise.
        const auto& outcome = std::get<ShareInvitationLinkPolicy::LookupOutcome>(result);
        const auto* found = std::get_if<ShareInvitationLinkPolicy::LookupOutcome::Invite>(&outcome.value);
        // An outcome that is neither a failure nor an invite leaves nothing to confirm, so the
        // sheet simply closes.
        if (!found) {
            dismiss();
            return;
        }
        const std::string ownerID = found->metadata.share.recordID().zoneID.ownerName;
        std::optional<std::string> ownerName;
        // Trimming only decides whether there is an ID to ask about; knownName receives the ID
        // unchanged.
        if (!platform::text::trimmed(ownerID).empty())
            ownerName = sheet.knownName(ownerID);
        // A name of nothing but spaces counts as unknown, so the alert's texts get either a
        // visible name or none.
        if (ownerName && platform::text::trimmed(*ownerName).empty())
            ownerName.reset();
        // Storing a non-null invite is what shows the alert, as its binding tests this cell.
        invite.set(std::make_shared<const FoundInvite>(
            FoundInvite{platform::makeUuidString(), found->metadata, ownerName,
                        PairingRules::listContainsTrimmedID(ownerID, participantIDs)}));
    }
};

} // namespace

Node AcceptInviteLinkSheet::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    const TextPairs t{strings.isChinese()};
    const DismissAction dismiss = context.environment(dismissKey);
    const auto text = context.state("text", std::string());
    const LookupTask task{*this,
                          context.state("isLookingUp", false),
                          context.state("failure", std::optional<Failure>{}),
                          context.state("invite", FoundInviteCell{}),
                          dismiss,
                          context.environment(cloudCallWorkersKey),
                          &context.mainActor()};
    // The link is derived from the text at each drawing and not stored, so the status row and the
    // Open button cannot disagree with the editor.
    const InputState state = ShareInvitationLinkPolicy::inputState(text.get());
    const InputLook look = inputLook(state, task.failure.get(), strings, t);
    const bool isLookingUp = task.isLookingUp.get();

    // Every change of the text, typed, pasted or cleared, drops the last failure.
    const auto change = [text, failure = task.failure](std::string value) {
        // Setting the text it already holds changes nothing, so a failure stays visible when the
        // same text is pasted again.
        if (value == text.get())
            return;
        text.set(std::move(value));
        failure.set(std::nullopt);
    };
    Binding<std::string> editorText([text] { return text.get(); }, change);

    std::vector<Node> editor{textEditor("", editorText)
                                 .fontStyle(Font::of(TextStyle::subheadline))
                                 .frame(Frame{{}, {}, {}, infinity, 120, {}, Alignment::topLeading()})
                                 .accessibilityIdentifier("accept-invite-input")};
    // The placeholder is a layer over the empty editor. With hit testing off, taps pass through it
    // to the editor.
    if (text.get().empty())
        editor.push_back(::platform::ui::text(t("Paste here", "粘贴到这里"))
                             .fontStyle(Font::of(TextStyle::subheadline))
                             .foregroundColor(TandriPalette::secondaryText().withOpacity(0.7))
                             .padding(EdgeInsets{8, 5, 0, 0})
                             .hitTesting(false));
    Node box = zstack(std::move(editor), Alignment::topLeading())
                   .padding(10)
                   .background(shape(Shape::roundedRectangle(16).filled(TandriPalette::surface())))
                   .overlay(shape(Shape::roundedRectangle(16).stroked(look.border, 1)));

    // A paste replaces the whole text with the first item; further items are ignored, and an empty
    // paste leaves the text alone.
    std::vector<Node> buttons{pasteButton([change](std::vector<std::string> items) {
        if (!items.empty())
            change(items.front());
    })};
    // Clearing goes through the same change function as typing, so it drops a shown failure too.
    if (!text.get().empty())
        buttons.push_back(button(::platform::ui::text(t("Clear", "清空"))
                                     .fontStyle(Font::of(TextStyle::subheadline))
                                     .foregroundColor(TandriPalette::secondaryText()),
                                 [change] { change(""); }));

    Node status = hstack({symbolImage(look.icon).foregroundColor(look.iconColor),
                          ::platform::ui::text(look.status)
                              .fontStyle(Font::of(TextStyle::footnote))
                              .foregroundColor(TandriPalette::primaryText())
                              .lineLimitTo(4)},
                         VerticalAlignment::top, 8)
                      .accessibilityCombined()
                      .accessibilityIdentifier("accept-invite-status");

    std::vector<Node> page{
        vstack({::platform::ui::text(t("Open Your Partner's Invite", "打开对方的邀请"))
                    .fontStyle(Font::system(26, FontWeight::bold, FontDesign::serif))
                    .foregroundColor(TandriPalette::primaryText()),
                ::platform::ui::text(
                    t("Paste the message or link your partner sent. The whole message is fine; "
                      "Tandri finds the link in it.",
                      "把对方发来的消息或链接粘贴到下面，整段消息也可以，Tandri 会从里面找出链接。"))
                    .fontStyle(Font::of(TextStyle::subheadline))
                    .foregroundColor(TandriPalette::secondaryText())},
               HorizontalAlignment::leading, 6),
        std::move(box), hstack(std::move(buttons), VerticalAlignment::center, 12), std::move(status)};

    // Needs both a recognised link and no look-up under way, so the button is disabled while it
    // shows its progress label.
    const bool canOpen = state.kind() == InputState::Kind::found && !isLookingUp;
    Node openLabel =
        isLookingUp
            ? hstack({progressView(), ::platform::ui::text(t("Checking the invite...", "正在查看邀请..."))},
                     VerticalAlignment::center, 8)
            : label(t("Open Invite", "打开邀请"), "envelope.open");
    Node open = button(std::move(openLabel),
                       [task, text] {
                           // The text is read again at the tap, so the link looked up comes from
                           // the current text and not from the one this button was drawn with.
                           const InputState current = ShareInvitationLinkPolicy::inputState(text.get());
                           if (current.kind() == InputState::Kind::found)
                               task.start(current.url());
                       })
                    .buttonStyled(TandriPrimaryButtonStyle{})
                    .disabledIf(!canOpen)
                    .accessibilityIdentifier("accept-invite-open")
                    .padding(EdgeInsets{8, 20, 8, 20})
                    .background(TandriPalette::background());

    Node sheet =
        navigationStack(scrollView(vstack(std::move(page), HorizontalAlignment::leading, 16).padding(20))
                            .toolbarItem(ToolbarPlacement::topBarLeading,
                                         button(t("Cancel", "取消"), [dismiss] { dismiss(); }))
                            .toolbarItem(ToolbarPlacement::bottomBar, std::move(open)))
            .background(TandriPalette::background());

    // One snapshot serves the alert's title, explanation and action, so the user accepts the same
    // invite that was described.
    const FoundInviteCell found = task.invite.get();
    // The alert has no flag of its own: it is shown while an invite is stored, and closing it
    // clears the invite.
    Binding<bool> confirming([invite = task.invite] { return invite.get() != nullptr; },
                             [invite = task.invite](bool shown) {
                                 if (!shown)
                                     invite.set(nullptr);
                             });
    // Cancel needs no action, because closing the alert through the binding already discards the
    // invite. The sheet stays open with its text.
    std::vector<AlertButton> answers{AlertButton{t("Cancel", "取消"), ButtonRole::cancel, {}}};
    if (found)
        answers.push_back(
            AlertButton{t("Open", "收下"), ButtonRole::none, [found, onAccept = onAccept, dismiss] {
                            // The invite is handed over before the sheet closes. The captured
                            // pointer keeps it alive even if the binding has already cleared the
                            // state.
                            onAccept(found->metadata);
                            dismiss();
                        }});
    // With no invite the title and explanation are empty strings, which stay unseen because the
    // binding is then false.
    Presentation confirmation = alert(
        found ? strings.openPartnerInviteTitle(found->ownerName) : std::string(), confirming,
        std::move(answers),
        found ? strings.acceptInviteExplanation(found->ownerName, found->completesPairing) : std::string());
    // Each invite found is its own alert, also for the same link looked up again.
    confirmation.itemKey = found ? found->id : std::string();
    return std::move(sheet).present(std::move(confirmation));
}

} // namespace tandri
