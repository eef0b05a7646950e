/*
 * Draws the pairing guide from a role and a current step, without state or actions of its own. The
 * body puts the wording first, then a row of markers and labels, then a spinner if an acceptance
 * is being confirmed. For the row, each step is compared with the current one to get a status, and
 * with the role to get the person who moves; status decides the shape and person decides the
 * colour. The same two answers feed the marker, the connector before it and the label beneath.
 */
#include "Tandri/Views/Pairing/PairingProgressGuide.h"

#include "Platform/UI/Views.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

enum class StepStatus { done, current, toCome };

// Relies on the raw values rising in the order of the exchange. If the current step is the second,
// the first is done, the second current and the later ones still to come.
StepStatus statusOf(PairingGuideStep step, PairingGuideStep current) {
    if (rawValue(step) < rawValue(current))
        return StepStatus::done;
    return step == current ? StepStatus::current : StepStatus::toCome;
}

// The initiator moves at the first and the last step, the receiver in between.
TandriIdentity actorOf(PairingGuideStep step, PairingGuideRole role) {
    // Comparing two booleans turns "whose move" into "mine or the partner's". For a receiver at
    // firstLinkSent, initiatorMoves is true and the role test false, so it is the partner's move;
    // at a middle step both are false, so it is the receiver's own.
    const bool initiatorMoves =
        step == PairingGuideStep::firstLinkSent || step == PairingGuideStep::linkBackAccepted;
    return initiatorMoves == (role == PairingGuideRole::initiator) ? TandriIdentity::me
                                                                   : TandriIdentity::partner;
}

// Steps to come ignore the accent and get a grey ring, so a person's colour appears only once a
// step is reached. The current marker is slightly larger, 16 against 14, and hollow with a thick
// rim.
Node marker(StepStatus status, const Color& accent) {
    switch (status) {
    case StepStatus::done:
        return shape(Shape::circle().filled(accent)).frame(14, 14);
    case StepStatus::current:
        return shape(Shape::circle().filled(TandriPalette::surface()).stroked(accent, 3)).frame(16, 16);
    case StepStatus::toCome:
        break;
    }
    return shape(Shape::circle().stroked(TandriPalette::hairline(), 2)).frame(14, 14);
}

// Has a fixed height but unlimited width, so the connectors share whatever room the markers leave.
// The dashed form marks the stretch being travelled now.
Node connector(StepStatus status, const Color& accent) {
    Frame frame;
    frame.height = 3;
    frame.maxWidth = infinity;
    if (status == StepStatus::current)
        return shape(Shape::line().stroked(accent, 3, {6, 5})).frame(frame);
    return shape(Shape::rectangle().filled(status == StepStatus::done ? accent : TandriPalette::hairline()))
        .frame(frame);
}

Node stepGraphic(const PairingGuideState& state, const KovaltStrings& strings) {
    std::vector<Node> markers;
    std::vector<Node> labels;
    const auto steps = allPairingGuideSteps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StepStatus status = statusOf(steps[i], state.currentStep);
        const Color accent = accentColor(actorOf(steps[i], state.role));
        // A connector belongs to the step it leads to and takes that step's status and colour. The
        // first step has none, so four steps give four markers and three connectors.
        if (i > 0)
            markers.push_back(connector(status, accent));
        markers.push_back(marker(status, accent));

        const bool isCurrent = status == StepStatus::current;
        Frame share;
        share.maxWidth = infinity;
        // Labels get equal shares of the width, while the markers sit at the outer edges. Aligning
        // the first label to the left and the last to the right keeps them under their markers.
        share.alignment = i == 0                  ? Alignment::leading()
                          : i + 1 == steps.size() ? Alignment::trailing()
                                                  : Alignment::center();
        labels.push_back(text(strings.pairingStepActor(steps[i], state.role))
                             .fontStyle(Font::of(TextStyle::caption2,
                                                 isCurrent ? FontWeight::semibold : FontWeight::regular))
                             .foregroundColor(isCurrent ? accent : TandriPalette::secondaryText())
                             .lineLimitTo(1)
                             .minimumScale(0.8)
                             .frame(share));
    }
    // Hidden from assistive technology because the marks would read as loose fragments; the
    // combined text above already tells the step and the status.
    return vstack({hstack(std::move(markers), VerticalAlignment::center, 0),
                   hstack(std::move(labels), VerticalAlignment::center, 0)},
                  HorizontalAlignment::center, 8)
        .accessibilityHidden();
}

} // namespace

Node PairingProgressGuide::body(ViewContext& context) const {
    const KovaltStrings strings{viewLanguage(context)};
    std::vector<Node> parts;
    // Combined into one accessibility element, so counter, status line and explanation are read
    // together.
    parts.push_back(vstack({text(strings.pairingStepCounter(state.currentStep))
                                .fontStyle(Font::of(TextStyle::caption))
                                .foregroundColor(TandriPalette::secondaryText()),
                            text(strings.pairingGuideStatusLine(state.role, state.currentStep, partnerName))
                                .fontStyle(Font::system(24, FontWeight::bold, FontDesign::serif))
                                .foregroundColor(TandriPalette::primaryText()),
                            text(strings.pairingGuideExplanation(state.role, state.currentStep, partnerName))
                                .fontStyle(Font::of(TextStyle::subheadline))
                                .foregroundColor(TandriPalette::secondaryText())},
                           HorizontalAlignment::leading, 6)
                        .accessibilityCombined());
    parts.push_back(stepGraphic(state, strings));
    // Comes on top of the steps and does not change them: currentStep stays as given while the
    // confirmation runs.
    if (state.isConfirmingAccept)
        parts.push_back(hstack({progressView(),
                                text(strings.isChinese() ? "正在和 iCloud 确认…" : "Confirming with iCloud…")
                                    .fontStyle(Font::of(TextStyle::footnote))
                                    .foregroundColor(TandriPalette::secondaryText())},
                               VerticalAlignment::center, 8)
                            .accessibilityCombined()
                            .accessibilityIdentifier("pairing-guide-confirming"));
    return vstack(std::move(parts), HorizontalAlignment::leading, 14)
        .accessibilityIdentifier("pairing-guide");
}

} // namespace tandri
