#pragma once

#include "Platform/Foundation/Data.h"
#include "Platform/UI/Node.h"
#include "Platform/UI/PhotoPickerItem.h"
#include "Platform/UI/ViewContext.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Views/Style/TandriIdentity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tandri {

// The sheet in which the user sets one avatar: a photo, a short text on a
// background colour, or none ("Use Default"). It only hands the result to
// onSave on Done; the presenter stores it.
struct AvatarEditorSheet {
    enum class Mode { photo, text };

    // Loading a picked photo's data: a blocking call, run by the environment's cloud call runner.
    using PhotoLoader = std::function<std::optional<platform::Data>(const platform::ui::PhotoPickerItem&)>;

    static constexpr std::uint32_t avatarImageSide = 256;
    static constexpr double avatarImageQuality = 0.8;

    // What the sheet edits, with the rules by which each control changes it.
    struct EditingState {
        Mode mode = Mode::text;
        std::optional<platform::Data> imageData;
        std::string text;
        AvatarBackground background = AvatarBackground::teal;
        bool isReset = false;
        std::optional<platform::ui::PhotoPickerItem> pickerItem;
        bool isLoadingPhoto = false;
        // Counts the picks and Use Default, so that only the newest pick's
        // load applies and a load ending after Use Default brings nothing back.
        std::uint64_t photoGeneration = 0;

        bool operator==(const EditingState&) const = default;

        static EditingState initial(const std::optional<MemberAvatar>& avatar, TandriIdentity identity);
        // The avatar the sheet stands for now: none after Use Default; in text
        // mode the normalised text on its background; in photo mode the image.
        std::optional<MemberAvatar> draftAvatar() const;

        // The field holds at most the allowed characters; surrounding white
        // space stays in the field but not in the avatar.
        void typeText(const std::string& typed);
        void chooseBackground(AvatarBackground colour);
        void useDefault();
        // Starts loading a new pick; returns the generation its load must still
        // hold when it ends to apply.
        std::uint64_t beginPick(platform::ui::PhotoPickerItem item);
        // The load of that generation ended, with the avatar image made of its
        // data, if any; a stale load changes nothing.
        void finishPick(std::uint64_t generation, std::optional<platform::Data> avatarImage);
    };

    std::string title;
    std::optional<MemberAvatar> avatar; // the one being edited; only the start state is built from it
    std::optional<MemberAvatar> defaultAvatar;
    std::string fallbackText;
    TandriIdentity identity = TandriIdentity::me;
    std::string footnote;
    std::function<void(const std::optional<MemberAvatar>&)> onSave;
    PhotoLoader loadPhoto = [](const platform::ui::PhotoPickerItem& item) { return item.loadData(); };

    platform::ui::Node body(platform::ui::ViewContext& context) const;

    // Any picked image as the stored avatar form: its centre square, turned as
    // it is shown, as a 256 × 256 JPEG at the quality (0-1); none when the data
    // is no complete PNG or JPEG.
    static std::optional<platform::Data> makeAvatarImageData(const platform::Data& data, double quality);
};

} // namespace tandri
