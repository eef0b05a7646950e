/*
 * Keeps the avatar editor's working state: it is seeded from the stored avatar, changed by typing,
 * colour choices and photo picks, and turned back into an avatar by the draft. A set reset flag
 * outranks text and photo in the draft, so new content has to clear it. The photo generation links
 * the start of a pick to its finish.
 */
#include "Platform/Foundation/TextRules.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"

#include <utility>

namespace tandri {

using EditingState = AvatarEditorSheet::EditingState;

EditingState EditingState::initial(const std::optional<MemberAvatar>& avatar, TandriIdentity identity) {
    EditingState state;
    state.background = identity == TandriIdentity::me ? AvatarBackground::teal : AvatarBackground::coral;
    const auto normalized = MemberAvatar::normalized(avatar);
    if (!normalized) {
        state.isReset = true;
    } else if (normalized->imageData) {
        state.mode = Mode::photo;
        state.imageData = normalized->imageData;
    } else {
        state.text = normalized->text.value_or("");
        state.background = normalized->background.value_or(state.background);
    }
    return state;
}

std::optional<MemberAvatar> EditingState::draftAvatar() const {
    if (isReset)
        return std::nullopt;
    // Normalized here as well, because the field may still hold text as typed.
    if (mode == Mode::text)
        return MemberAvatar::normalized(MemberAvatar{text, background, std::nullopt});
    if (imageData)
        return MemberAvatar{std::nullopt, std::nullopt, imageData};
    return std::nullopt;
}

void EditingState::typeText(const std::string& typed) {
    if (typed == text)
        return;
    const std::string allowed = MemberAvatar::normalizedText(typed).value_or("");
    // Typed text stays as it is when normalizing changes no more than its outer blanks, so a space
    // typed between two words is not swallowed at once.
    text = allowed != platform::text::trimmed(typed) ? allowed : typed;
    isReset = false;
}

void EditingState::chooseBackground(AvatarBackground colour) {
    background = colour;
    isReset = false;
}

void EditingState::useDefault() {
    isReset = true;
    imageData.reset();
    pickerItem.reset();
    // A load still running now carries an old number, so its photo cannot reappear.
    ++photoGeneration;
    isLoadingPhoto = false;
    typeText("");
}

std::uint64_t EditingState::beginPick(platform::ui::PhotoPickerItem item) {
    pickerItem = std::move(item);
    isLoadingPhoto = true;
    return ++photoGeneration;
}

void EditingState::finishPick(std::uint64_t generation, std::optional<platform::Data> avatarImage) {
    // After picks 1 and 2, a late result for 1 is dropped and the loading flag stays set for 2.
    if (generation != photoGeneration)
        return;
    isLoadingPhoto = false;
    if (avatarImage) {
        imageData = std::move(avatarImage);
        isReset = false;
    }
}

} // namespace tandri
