/*
 * Turns an event's texts and ownership into a card. The body first works out an identity from the
 * owner's member ID, look maps that identity or the joint flag to four colours, and the rows are
 * then built in those colours. Absent settings or an absent owner only remove avatars or change
 * colours; the owner label, title and time are laid out in every case.
 */
#include "Tandri/Views/Event/EventDetailHeader.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

#include <utility>
#include <vector>

namespace tandri {

using namespace platform::ui;

namespace {

// Shared by the single avatar and the joint pair, so both kinds of card have an owner row of like
// height.
constexpr double avatarSize = 26;

// Both partners' avatars, the user's first, overlapping.
Node jointAvatars(const SettingsStore& settings) {
    // The negative spacing makes the overlap: two avatars of 26 with -8 between them take 26 + 26
    // - 8 = 44 across.
    return hstack({view(MemberAvatarView{settings.currentAvatar().get(), currentAvatarFallbackText(settings),
                                         TandriIdentity::me, avatarSize}),
                   view(MemberAvatarView{settings.partnerAvatar(), partnerAvatarFallbackText(settings),
                                         TandriIdentity::partner, avatarSize})},
                  VerticalAlignment::center, -8);
}

// A detail row; an empty text hides it, one of spaces shows.
void addDetail(std::vector<Node>& rows, const std::optional<std::string>& value, const char* symbol) {
    if (value && !value->empty())
        rows.push_back(label(*value, symbol));
}

} // namespace

// The joint flag is tested first, so an identity passed along with it is ignored. The values
// follow the order of Look's fields: fill, owner label, title, details. All four have the same
// type, so a swapped pair would still compile.
EventDetailHeader::Look EventDetailHeader::look(bool isJoint, std::optional<TandriIdentity> ownerIdentity) {
    if (isJoint)
        return {TandriPalette::joint(), TandriPalette::onJointSecondary(), TandriPalette::onJoint(),
                TandriPalette::onJointSecondary()};
    if (ownerIdentity)
        return {softFillColor(*ownerIdentity), textColor(*ownerIdentity), TandriPalette::primaryText(),
                TandriPalette::secondaryText()};
    return {TandriPalette::surface(), TandriPalette::secondaryText(), TandriPalette::primaryText(),
            TandriPalette::secondaryText()};
}

Node EventDetailHeader::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    std::optional<TandriIdentity> identity;
    // Without settings the IDs cannot be compared, and an event with an owner then takes the
    // partner's colours. A joint or ownerless event leaves the identity empty.
    if (!isJoint && ownerMemberID)
        identity = settings && *ownerMemberID == settings->currentMemberID().get() ? TandriIdentity::me
                                                                                   : TandriIdentity::partner;
    const Look colors = look(isJoint, identity);

    std::vector<Node> ownerRow;
    // The pair needs settings for both pictures and fallback texts, so a joint event without them
    // shows the label alone.
    if (isJoint && settings)
        ownerRow.push_back(jointAvatars(*settings));
    else if (!isJoint && ownerMemberID)
        ownerRow.push_back(view(MemberAvatarForID{*ownerMemberID, avatarSize}));
    ownerRow.push_back(text(ownerLabel)
                           .fontStyle(Font::of(TextStyle::footnote, FontWeight::bold))
                           .foregroundColor(colors.ownerLabel));

    // The time is placed directly, without addDetail's test, so this stack has at least one row.
    std::vector<Node> details{label(timeText, "clock")};
    addDetail(details, location, "mappin.and.ellipse");
    addDetail(details, calendarTitle, "calendar");

    return vstack({hstack(std::move(ownerRow), VerticalAlignment::center, 8),
                   text(title)
                       .fontStyle(Font::system(28, FontWeight::bold, FontDesign::serif))
                       .foregroundColor(colors.title)
                       .accessibilityHeader(),
                   vstack(std::move(details), HorizontalAlignment::leading, 6)
                       .fontStyle(Font::of(TextStyle::subheadline))
                       .foregroundColor(colors.details)},
                  HorizontalAlignment::leading, 12)
        .padding(20)
        .maxWidth(Alignment::leading())
        .background(shape(Shape::roundedRectangle(24).filled(colors.fill)))
        .accessibilityIdentifier("event-header");
}

} // namespace tandri
