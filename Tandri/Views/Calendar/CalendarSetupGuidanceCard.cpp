/*
 * Draws the setup guidance card for one step, either as a compact row or as a full card. body
 * reads the language and the partner's names from the view context, gets the wording from
 * CalendarGuidanceTexts and the icons from symbolsFor, then lays the same content out in one of
 * two ways. In both layouts the button runs onPrimaryAction, which the owner of the card supplies.
 */
#include "Tandri/Views/Calendar/CalendarSetupGuidanceCard.h"

#include "Platform/UI/Views.h"
#include "Tandri/Views/Calendar/CalendarGuidanceTexts.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

// Symbol names for one step; they point to string literals, so nothing has to be freed.
struct GuidanceSymbols {
    const char* header;
    const char* button;
};

GuidanceSymbols symbolsFor(CalendarSetupGuidanceStep step) {
    switch (step) {
    case CalendarSetupGuidanceStep::calendarAccess:
        return {"calendar.badge.checkmark", "gearshape"};
    case CalendarSetupGuidanceStep::pairing:
        return {"person.2.badge.plus", "person.badge.plus"};
    case CalendarSetupGuidanceStep::shareBack:
        break;
    }
    // Share back uses the pairing header symbol but has a reply arrow on its button.
    return {"person.2.badge.plus", "arrowshape.turn.up.left"};
}

// Hidden from accessibility because the title beside or below it already carries the meaning.
Node headerSymbol(const char* name, double size) {
    return symbolImage(name)
        .fontStyle(Font::system(size, FontWeight::semibold))
        .foregroundColor(accentColor(TandriIdentity::me))
        .accessibilityHidden();
}

} // namespace

Node CalendarSetupGuidanceCard::body(ViewContext& context) const {
    const auto settings = context.environment(settingsKey);
    const KovaltStrings strings{viewLanguage(context)};
    std::optional<std::string> noteName;
    std::optional<std::string> syncedName;
    // Without settings in the environment both names stay absent, and the card is still drawn,
    // with the share-back texts built without a name.
    if (settings) {
        noteName = settings->partnerNoteName().get();
        syncedName = settings->partnerSyncedDisplayName().get();
    }
    const auto texts = CalendarGuidanceTexts::forStep(step, strings, noteName, syncedName);
    const GuidanceSymbols symbols = symbolsFor(step);

    // The compact button shows only a symbol, so the button title goes into its accessibility
    // label; the full card shows that title as visible text. The spacer pushes the button to the
    // trailing edge, and its frame of 44 by 44 gives it a comfortable touch area. Both layouts use
    // the same accessibility identifier, so a lookup by it works for either.
    if (isCompact)
        return hstack({headerSymbol(symbols.header, 22),
                       vstack({text(texts.titleText)
                                   .fontStyle(Font::of(TextStyle::subheadline, FontWeight::semibold))
                                   .foregroundColor(TandriPalette::primaryText()),
                               text(texts.messageText)
                                   .fontStyle(Font::of(TextStyle::caption))
                                   .foregroundColor(TandriPalette::secondaryText())},
                              HorizontalAlignment::leading, 2),
                       spacer(0),
                       button(symbolImage(symbols.button)
                                  .fontStyle(Font::of(TextStyle::body, FontWeight::semibold))
                                  .foregroundColor(TandriPalette::onInk())
                                  .frame(44, 44)
                                  .background(shape(Shape::circle().filled(TandriPalette::ink()))),
                              onPrimaryAction)
                           .buttonStyled(ButtonStyleKind::plain)
                           .accessibilityLabel(texts.buttonTitle)
                           .accessibilityIdentifier("calendar-setup-guidance-button")},
                      VerticalAlignment::center, 12)
            .padding(14)
            .background(shape(Shape::roundedRectangle(18).filled(TandriPalette::surface())));

    // Caps the card at 420 wide so the message lines stay readable in a wide window; the frame is
    // set before the background, so the fill has that limit too.
    Frame readable;
    readable.maxWidth = 420;
    return vstack({headerSymbol(symbols.header, 40),
                   vstack({text(texts.titleText)
                               .fontStyle(Font::system(24, FontWeight::bold, FontDesign::serif))
                               .foregroundColor(TandriPalette::primaryText()),
                           text(texts.messageText)
                               .fontStyle(Font::of(TextStyle::subheadline))
                               .foregroundColor(TandriPalette::secondaryText())},
                          HorizontalAlignment::center, 6),
                   button(label(texts.buttonTitle, symbols.button), onPrimaryAction)
                       .buttonStyled(ButtonStyle(TandriPrimaryButtonStyle{}))
                       .accessibilityIdentifier("calendar-setup-guidance-button")},
                  HorizontalAlignment::center, 14)
        .padding(24)
        .frame(readable)
        .background(shape(Shape::roundedRectangle(24).filled(TandriPalette::surface())));
}

} // namespace tandri
