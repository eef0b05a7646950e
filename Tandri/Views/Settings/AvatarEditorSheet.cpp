/*
 * Draws the avatar editor from a single EditingState cell and lets the field, the swatches and the
 * pickers write their changes back to it. Each render derives a draft avatar from the state, which
 * feeds both the preview and Done. A picked photo takes two steps: the picker's setter registers a
 * new generation and starts the load on the workers, then the completion makes the avatar image
 * and stores it if that generation is still the current one. Nothing reaches the presenter before
 * Done, so Cancel merely closes the sheet.
 */
#include "Tandri/Views/Settings/AvatarEditorSheet.h"

#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/Views.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Style/AvatarBackgroundColors.h"
#include "Tandri/Views/Style/MemberAvatarView.h"
#include "Tandri/Views/Style/TandriButtonStyles.h"
#include "Tandri/Views/Style/TandriCardModifier.h"
#include "Tandri/Views/Style/TandriPalette.h"
#include "Tandri/Views/Style/ViewEnvironment.h"

namespace tandri {

using namespace platform::ui;

namespace {

using EditingState = AvatarEditorSheet::EditingState;
using Mode = AvatarEditorSheet::Mode;

// Filled by position in editorTexts. The members all have the same type, so the compiler does not
// notice a swapped pair: keep this order and both lists in step.
struct EditorTexts {
    const char* cancel;
    const char* done;
    const char* photo;
    const char* text;
    const char* choosePhoto;
    const char* chooseAnotherPhoto;
    const char* textCaption;
    const char* backgroundCaption;
    const char* useDefault;
};

EditorTexts editorTexts(AppLanguage language) {
    if (language == AppLanguage::chinese)
        return {"取消",
                "完成",
                "照片",
                "文字",
                "从相册选择",
                "换一张照片",
                "头像文字 · 最多 3 个字母或 2 个汉字",
                "底色",
                "恢复默认"};
    return {"Cancel",
            "Done",
            "Photo",
            "Text",
            "Choose Photo",
            "Choose Another Photo",
            "Avatar text · up to 3 letters or 2 characters",
            "Background",
            "Use Default"};
}

// Every change goes through a copy, so a render sees one consistent state.
template <class Change> void change(const State<EditingState>& cell, Change&& apply) {
    // Starts from the cell's value at the moment of the change, not from the one last drawn, so
    // quick changes in a row build on each other.
    EditingState state = cell.get();
    apply(state);
    // The whole state is written back, so an apply that changed the cell itself would have that
    // change overwritten here.
    cell.set(std::move(state));
}

Node caption(const char* words) {
    return text(words)
        .fontStyle(Font::of(TextStyle::footnote, FontWeight::semibold))
        .foregroundColor(TandriPalette::secondaryText());
}

Node swatch(AvatarBackground colour, bool chosen, const KovaltStrings& strings,
            const State<EditingState>& cell) {
    // Later layers lie on top: the fill, then the ring, then the check mark if chosen. The ring is
    // drawn for unchosen colours too, only thinner (1 instead of 2) and in the hairline colour.
    std::vector<Node> layers = {
        shape(Shape::circle().filled(fillColor(colour))),
        shape(Shape::circle().stroked(chosen ? TandriPalette::primaryText() : TandriPalette::hairline(),
                                      chosen ? 2 : 1)),
    };
    if (chosen)
        layers.push_back(symbolImage("checkmark")
                             .fontStyle(Font::of(TextStyle::footnote, FontWeight::bold))
                             .foregroundColor(textColor(colour)));
    return button(zstack(std::move(layers)).frame(44, 44),
                  [cell, colour] {
                      change(cell, [colour](EditingState& state) { state.chooseBackground(colour); });
                  })
        .buttonStyled(ButtonStyleKind::plain)
        .accessibilityLabel(strings.avatarBackgroundName(colour))
        .accessibilitySelected(chosen)
        .accessibilityIdentifier("avatarEditor.swatch." + std::string(rawValue(colour)));
}

Node textPart(const EditingState& state, const EditorTexts& texts, const KovaltStrings& strings,
              const std::string& placeholder, const State<EditingState>& cell) {
    // The field reads back what typeText kept, not what was typed, so input that typeText shortens
    // shows up shortened.
    const Binding<std::string> field([cell] { return cell.get().text; },
                                     [cell](std::string typed) {
                                         // Capturing by reference is enough, because change runs
                                         // the lambda before it returns.
                                         change(cell,
                                                [&typed](EditingState& edited) { edited.typeText(typed); });
                                     });
    std::vector<Node> swatches;
    const auto colours = allCases<AvatarBackground>();
    for (std::size_t index = 0; index < colours.size(); ++index) {
        swatches.push_back(swatch(colours[index], colours[index] == state.background, strings, cell));
        // Spacers go between swatches only, so the row fills the width with the outer swatches at
        // its edges: three swatches would get two spacers.
        if (index + 1 < colours.size())
            swatches.push_back(spacer(0));
    }
    return vstack(
        {vstack({caption(texts.textCaption),
                 textField(placeholder, field)
                     .padding(EdgeInsets::horizontal(14))
                     .frame(Frame{.height = 44})
                     .overlay(shape(Shape::roundedRectangle(14).stroked(TandriPalette::hairline(), 1)))
                     .accessibilityIdentifier("avatarEditor.text")},
                HorizontalAlignment::leading, 8),
         vstack({caption(texts.backgroundCaption), hstack(std::move(swatches))}, HorizontalAlignment::leading,
                10)},
        HorizontalAlignment::leading, 16);
}

} // namespace

Node AvatarEditorSheet::body(ViewContext& context) const {
    const AppLanguage language = viewLanguage(context);
    const EditorTexts texts = editorTexts(language);
    const KovaltStrings strings{language};
    // The initial value counts for the first render only. Later renders find the edits in the
    // cell, even if the presenter passes another avatar by then.
    const auto cell = context.state("editing", EditingState::initial(avatar, identity));
    // Meant for drawing this render. The closures below capture the cell instead, because they run
    // later, when the state may have moved on.
    const EditingState& state = cell.get();
    const auto dismiss = context.environment(dismissKey);
    const auto draft = state.draftAvatar();

    const Binding<std::optional<PhotoPickerItem>> picked(
        [cell] { return cell.get().pickerItem; },
        [cell, load = loadPhoto,
         workers = context.environment(cloudCallWorkersKey)](std::optional<PhotoPickerItem> item) {
            // A cleared selection drops only the item. The image stays, and since the generation
            // does not change, a load still running can apply.
            if (!item) {
                change(cell, [](EditingState& edited) { edited.pickerItem.reset(); });
                return;
            }
            std::uint64_t generation = 0;
            // The generation must be known before the load starts, as the completion compares
            // against it. If pick A gets 1 and pick B gets 2, A's load ends with 1 against 2 and
            // is dropped.
            change(cell, [&](EditingState& edited) { generation = edited.beginPick(*item); });
            // The blocking load works on its own copies of the loader and the item and does not
            // touch the cell; the state changes only in the completion.
            workers->start([load, item = *item](const platform::CancellationToken&) { return load(item); },
                           [cell, generation](CallResult<std::optional<platform::Data>> loaded) {
                               // A newer pick or Use Default has taken over: not worth decoding.
                               if (generation != cell.get().photoGeneration)
                                   return;
                               // A load that fails counts as one without data.
                               const auto* data = loaded && loaded.value() ? &*loaded.value() : nullptr;
                               // The pointer leads into loaded, so the image is made before this
                               // callback returns. Missing data and data that gives no image both
                               // end as none, and finishPick is still told that the load is over.
                               auto image =
                                   data ? makeAvatarImageData(*data, avatarImageQuality) : std::nullopt;
                               change(cell, [&](EditingState& edited) {
                                   edited.finishPick(generation, std::move(image));
                               });
                           });
        });

    Node modePart;
    if (state.mode == Mode::photo) {
        // Loading changes only the icon. The picker stays enabled, so the user can replace a slow
        // pick with another.
        Node icon = state.isLoadingPhoto ? progressView() : symbolImage("photo.on.rectangle");
        modePart = photosPicker(hstack({std::move(icon),
                                        text(state.imageData ? texts.chooseAnotherPhoto : texts.choosePhoto)},
                                       VerticalAlignment::center, 10)
                                    .maxWidth(),
                                picked)
                       .buttonStyled(TandriPrimaryButtonStyle{})
                       .accessibilityIdentifier("avatarEditor.photoPicker");
    } else {
        modePart = textPart(state, texts, strings, fallbackText, cell);
    }

    // The segmented picker works with string tags, and any tag other than "photo" means text mode.
    // Only the mode changes here, so the typed text and the loaded image survive switching back
    // and forth.
    const Binding<std::string> modeTag(
        [cell] { return std::string(cell.get().mode == Mode::photo ? "photo" : "text"); },
        [cell](std::string tag) {
            change(cell,
                   [&tag](EditingState& edited) { edited.mode = tag == "photo" ? Mode::photo : Mode::text; });
        });

    // Without a draft the preview shows defaultAvatar, so the user sees what Use Default leads to
    // before pressing Done.
    Node content = vstack(
        {view(MemberAvatarView{draft ? draft : defaultAvatar, fallbackText, identity, 132})
             .padding(EdgeInsets{.top = 8})
             .accessibilityIdentifier("avatarEditor.preview"),
         picker("", modeTag, {{"photo", texts.photo}, {"text", texts.text}}, PickerStyle::segmented)
             .accessibilityIdentifier("avatarEditor.mode"),
         TandriCardModifier{16, TandriPalette::surface()}.apply(std::move(modePart)),
         label(footnote, "info.circle")
             .fontStyle(Font::of(TextStyle::footnote))
             .foregroundColor(TandriPalette::secondaryText())
             .maxWidth(Alignment::leading())
             .padding(EdgeInsets::horizontal(6)),
         button(texts.useDefault, [cell] { change(cell, [](EditingState& edited) { edited.useDefault(); }); })
             .buttonStyled(TandriSecondaryButtonStyle{})
             .disabledIf(state.isReset)
             .accessibilityIdentifier("avatarEditor.useDefault")},
        HorizontalAlignment::center, 22);

    // Done is disabled while a photo loads, because the draft would not contain the new image yet.
    // Cancel stays available.
    return navigationStack(
        scrollView(std::move(content).padding(EdgeInsets{0, 16, 24, 16}))
            .background(TandriPalette::background())
            .navigationTitled(title, TitleDisplayMode::inlineTitle)
            .toolbarItem(
                ToolbarPlacement::topBarLeading,
                button(texts.cancel, [dismiss] { dismiss(); }).accessibilityIdentifier("avatarEditor.cancel"))
            .toolbarItem(ToolbarPlacement::topBarTrailing,
                         button(texts.done,
                                [dismiss, onSave = onSave, draft] {
                                    // The draft comes from the render that drew this button. If it
                                    // is none, onSave receives none and not the defaultAvatar
                                    // shown in the preview. Without an onSave, Done just closes
                                    // the sheet.
                                    if (onSave)
                                        onSave(draft);
                                    dismiss();
                                })
                             .fontStyle(Font::of(TextStyle::body, FontWeight::semibold))
                             .disabledIf(state.isLoadingPhoto)
                             .accessibilityIdentifier("avatarEditor.done")));
}

} // namespace tandri
