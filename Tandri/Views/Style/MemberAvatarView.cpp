/*
 * Turns a member's avatar and identity into a ringed disc. MemberAvatarForID looks up whose avatar
 * an ID means in the settings and passes the result to MemberAvatarView, which normalizes the
 * avatar, chooses picture, letters or fallback text, and scales fonts and ring from the one size
 * it is given.
 */
#include "Tandri/Views/Style/MemberAvatarView.h"

#include "Platform/Foundation/TextRules.h"
#include "Platform/UI/DecodedImageSizes.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/AvatarBackgroundColors.h"
#include "Tandri/Views/Style/AvatarFallbackText.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

// The thresholds are inclusive and tested from the largest down: 80 gives a width of 4 and an
// inset of 7, 40 gives 2.5 for both, and 39 gives 2 for both.
MemberAvatarView::Ring MemberAvatarView::ring(double size) {
    if (size >= 80)
        return {4, 7};
    if (size >= 40)
        return {2.5, 2.5};
    return {2, 2};
}

Node MemberAvatarView::body(ViewContext&) const {
    const Ring metrics = ring(size);
    const auto normalized = MemberAvatar::normalized(avatar);

    // A stored avatar is 256 px a side; one far larger came from elsewhere and is not drawn.
    constexpr double maxImageSide = 2048;
    // Without image data there is no size, so the avatar falls through to its letters, as it does
    // when either side exceeds the limit.
    const auto imageSize = normalized && normalized->imageData
                               ? DecodedImageSizes::shared().size(*normalized->imageData)
                               : std::nullopt;
    Node content;
    if (imageSize && imageSize->width <= maxImageSide && imageSize->height <= maxImageSide) {
        content = image(*normalized->imageData);
    } else if (normalized && normalized->text) {
        const auto& letters = *normalized->text;
        // Three or more graphemes get a smaller font: at size 40, two letters are drawn at 15.2
        // points and three at 12.
        const double scale = platform::text::graphemeCount(letters) <= 2 ? 0.38 : 0.30;
        const Color fill =
            normalized->background ? fillColor(*normalized->background) : softFillColor(identity);
        const Color ink = normalized->background ? textColor(*normalized->background) : textColor(identity);
        content = zstack({shape(Shape::rectangle().filled(fill)),
                          text(letters)
                              .fontStyle(Font::system(size * scale, FontWeight::bold, FontDesign::serif))
                              .foregroundColor(ink)
                              .lineLimitTo(1)
                              .minimumScale(0.5)
                              .padding(size * 0.08)});
    } else {
        content = zstack({shape(Shape::rectangle().filled(softFillColor(identity))),
                          text(fallbackText)
                              .fontStyle(Font::system(size * 0.42, FontWeight::bold))
                              .foregroundColor(textColor(identity))
                              .lineLimitTo(1)
                              .minimumScale(0.5)});
    }
    // The content is clipped before it is padded, so the surface disc shows as a gap inside the
    // ring. At size 80 the inset of 7 leaves 66 points for the content.
    return zstack({shape(Shape::circle().filled(TandriPalette::surface())),
                   std::move(content).clip(Shape::circle()).padding(metrics.inset)})
        .overlay(shape(Shape::circle().stroked(accentColor(identity), metrics.width)))
        .frame(size, size)
        .accessibilityHidden()
        .accessibilityIdentifier("member-avatar");
}

Node MemberAvatarForID::body(ViewContext& context) const {
    return view(avatarView(context));
}

MemberAvatarView MemberAvatarForID::avatarView(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    // Without settings nobody can be identified, so a partner-coloured disc with no text is drawn.
    if (!settings)
        return MemberAvatarView{std::nullopt, "", TandriIdentity::partner, size};
    if (memberID == settings->currentMemberID().get())
        return MemberAvatarView{settings->currentAvatar().get(), currentAvatarFallbackText(*settings),
                                TandriIdentity::me, size};
    return MemberAvatarView{settings->partnerAvatar(), partnerAvatarFallbackText(*settings),
                            TandriIdentity::partner, size};
}

} // namespace tandri
