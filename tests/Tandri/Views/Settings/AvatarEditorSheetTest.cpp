/*
 * Drives the avatar editor sheet through a headless driver and checks what it shows and what its
 * save callback receives. The fixture records saves in a shared list and parks photo loads in a
 * job list, so a test picks a photo, sees the sheet loading, runs the job and then taps Done. Both
 * lists live as long as the fixture, which means that looping tests which run a job by its index
 * must clear the job list between cases. The image helpers make and sample photos with known
 * colours.
 */
#include "Tandri/Views/Settings/AvatarEditorSheet.h"

#include "Platform/UI/ImageDecoding.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "tests/Tandri/Views/Pairing/PairingSheetFixture.h"
#include "tests/Tandri/Views/Settings/AvatarEditorPhotos.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace tandri {
namespace {

using namespace platform::ui;
using namespace test_support;

using SavedAvatars = std::vector<std::optional<MemberAvatar>>;

// Passing no background stands for letters stored without one. The sheet then falls back to a
// swatch chosen by identity: teal for me, coral for the partner.
MemberAvatar textAvatar(std::string letters, std::optional<AvatarBackground> background) {
    return MemberAvatar{std::move(letters), background, std::nullopt};
}

MemberAvatar photoAvatar(platform::Data image) {
    return MemberAvatar{std::nullopt, std::nullopt, std::move(image)};
}

// JPEG is lossy, so the decoded pixels only come near this colour. Compare them with isRoughly,
// not with equality.
platform::Data solidPhoto(Rgb colour, std::uint32_t width = 400, std::uint32_t height = 400) {
    return makeJpeg(width, height, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// The colour at the middle of an avatar image.
Rgb middleColour(const platform::Data& image) {
    const auto decoded = decodeImage(image);
    // An image that does not decode gives a zeroed colour, which then fails the comparison with
    // red or blue instead of indexing an absent buffer.
    if (!decoded)
        return {};
    // Pixels are packed row by row, three bytes each. For a 256 by 256 image this is (128 * 256 +
    // 128) * 3 = 98688. Widening the first factor makes the whole product a size_t.
    const std::size_t at = (std::size_t{decoded->height / 2} * decoded->width + decoded->width / 2) * 3;
    return {decoded->rgb[at], decoded->rgb[at + 1], decoded->rgb[at + 2]};
}

// Each channel may differ by up to 12 either way: a wanted 220 accepts 208 to 232, while red and
// blue stay far apart.
bool isRoughly(Rgb seen, Rgb wanted) {
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(seen[channel] - wanted[channel]) > 12)
            return false;
    return true;
}

class AvatarEditorSheetTest : public PairingSheetFixture {
protected:
    // Presents the sheet with letters and a swatch that no test expects as the edited avatar's
    // values. ME or ink in the fields would mean that the sheet opened from the wrong avatar, and
    // ZQ on screen means that the fallback is drawn.
    std::unique_ptr<HeadlessDriver> open(std::optional<MemberAvatar> avatar,
                                         TandriIdentity identity = TandriIdentity::me,
                                         AppLanguage language = AppLanguage::english) {
        AvatarEditorSheet sheet{"My Avatar", std::move(avatar), textAvatar("ME", AvatarBackground::ink),
                                "ZQ",        identity,          "Shown to your partner."};
        // The callback holds its own copy of the pointer, so tests must empty the list with
        // clear(). Assigning a new list to the fixture's member would leave open sheets writing to
        // the old one.
        sheet.onSave = [saved = saved](const std::optional<MemberAvatar>& avatar) {
            saved->push_back(avatar);
        };
        // The sheet is captured by value because the builder outlives this call. The workers are
        // passed as a plain pointer to the fixture's member, so the returned driver must not
        // outlive the fixture.
        return present(language, [sheet, workers = &loads] {
            return view(sheet).environmentValue(cloudCallWorkersKey, workers);
        });
    }

    // The index counts picks in the order they were made. A job stays in the list after it has
    // run, so the other indexes remain valid whatever the finish order; running until idle then
    // lets the sheet take in the result.
    void runJob(HeadlessDriver& driver, std::size_t index) {
        (*jobs)[index]();
        driver.runUntilIdle();
    }

    // Gives nullopt both when onSave was not called and when it was called with no avatar.
    // Otherwise it gives the newest save, so earlier cases of a loop do not get in the way.
    std::optional<MemberAvatar> done(HeadlessDriver& driver) {
        EXPECT_EQ(driver.tap(*driver.find("avatarEditor.done")), UiEventResult::handled);
        EXPECT_FALSE(isSheetUp(driver));
        return saved->empty() ? std::nullopt : saved->back();
    }

    // Returns the first swatch that is on screen and selected, or an empty string when there is
    // none. Callers switch to text mode first so that the swatches can be found.
    static std::string selectedSwatch(HeadlessDriver& driver) {
        for (const auto colour : allCases<AvatarBackground>()) {
            const auto id = driver.find("avatarEditor.swatch." + std::string(rawValue(colour)));
            if (id && driver.isSelected(*id))
                return std::string(rawValue(colour));
        }
        return "";
    }

    std::shared_ptr<SavedAvatars> saved = std::make_shared<SavedAvatars>();
    // Must be declared before loads, whose initialiser copies this pointer; members are
    // initialised in declaration order.
    std::shared_ptr<std::vector<std::function<void()>>> jobs =
        std::make_shared<std::vector<std::function<void()>>>();
    // Loads wait for the test, which runs them in the order it wants.
    CloudCallWorkers loads{actor,
                           [jobs = jobs](std::function<void()> call) { jobs->push_back(std::move(call)); }};
};

TEST_F(AvatarEditorSheetTest, OpensFromTheAvatarBeingEdited) {
    const auto image = solidPhoto({200, 30, 30});
    // An image decides the opening mode. A background without letters counts as no avatar, so sage
    // is ignored in favour of teal and Use Default stays disabled. Stored letters are trimmed: "
    // ab " opens as "ab".
    const struct {
        const char* name;
        std::optional<MemberAvatar> avatar;
        TandriIdentity identity;
        const char* mode;
        const char* text;
        const char* swatch;
        bool useDefaultEnabled;
    } cases[] = {
        {"none, own", std::nullopt, TandriIdentity::me, "text", "", "teal", false},
        {"none, partner", std::nullopt, TandriIdentity::partner, "text", "", "coral", false},
        {"background alone", MemberAvatar{std::nullopt, AvatarBackground::sage, std::nullopt},
         TandriIdentity::me, "text", "", "teal", false},
        {"letters", textAvatar(" ab ", AvatarBackground::sage), TandriIdentity::me, "text", "ab", "sage",
         true},
        {"letters without background", textAvatar("Q", std::nullopt), TandriIdentity::partner, "text", "Q",
         "coral", true},
        {"photo", photoAvatar(image), TandriIdentity::me, "photo", "", "teal", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto driver = open(testCase.avatar, testCase.identity);
        EXPECT_EQ(driver->nodeWith("avatarEditor.mode").details().selection.get(), testCase.mode);
        EXPECT_EQ(driver->isEnabled(*driver->find("avatarEditor.useDefault")), testCase.useDefaultEnabled);
        // The opening mode has to be checked before this line, which overwrites it. The switch
        // matters for the photo case, whose text field and swatch are read next.
        driver->select(*driver->find("avatarEditor.mode"), "text");
        EXPECT_EQ(driver->nodeWith("avatarEditor.text").details().textValue.get(), testCase.text);
        EXPECT_EQ(selectedSwatch(*driver), testCase.swatch);
    }
}

TEST_F(AvatarEditorSheetTest, PhotoButtonSaysWhetherAPhotoIsSet) {
    const struct {
        AppLanguage language;
        bool hasPhoto;
        const char* title;
    } cases[] = {
        {AppLanguage::english, false, "Choose Photo"},
        {AppLanguage::english, true, "Choose Another Photo"},
        {AppLanguage::chinese, false, "从相册选择"},
        {AppLanguage::chinese, true, "换一张照片"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        auto driver =
            open(testCase.hasPhoto ? std::optional(photoAvatar(solidPhoto({1, 2, 3}))) : std::nullopt,
                 TandriIdentity::me, testCase.language);
        // Avatars without a photo open in text mode, so the button must be brought up first; for
        // the others this selects the current mode again.
        driver->select(*driver->find("avatarEditor.mode"), "photo");
        EXPECT_TRUE(driver->findText(testCase.title));
    }
}

TEST_F(AvatarEditorSheetTest, TypingKeepsTheAllowedCharacters) {
    // Limits count characters as a reader sees them, not code points: three for plain ASCII, two
    // once the text holds anything else. "\r\n" counts as one, so "a\r\nbc" keeps a, the line
    // break and b. The family emoji also counts as one, so the x after it fits.
    const struct {
        const char* typed;
        const char* field;
        std::optional<std::string> saved;
    } cases[] = {
        {"ABCD", "ABC", "ABC"},
        {"你好世界", "你好", "你好"},
        {"A你", "A你", "A你"},
        {"  AB  ", "  AB  ", "AB"},
        {"   ", "   ", std::nullopt},
        {" abcd ", "abc", "abc"},
        {"👍🏽👍🏽👍🏽", "👍🏽👍🏽", "👍🏽👍🏽"},
        {"👨‍👩‍👧x", "👨‍👩‍👧x", "👨‍👩‍👧x"},
        {"🇨🇳🇺🇸🇯🇵", "🇨🇳🇺🇸", "🇨🇳🇺🇸"},
        {"e\u0301e\u0301e\u0301", "e\u0301e\u0301", "e\u0301e\u0301"},
        {"a\r\nbc", "a\r\nb", "a\r\nb"},
        {"<b>", "<b>", "<b>"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.typed);
        auto driver = open(std::nullopt);
        driver->type(*driver->find("avatarEditor.text"), testCase.typed);
        EXPECT_EQ(driver->nodeWith("avatarEditor.text").details().textValue.get(), testCase.field);
        const auto saved = done(*driver);
        EXPECT_EQ(saved ? saved->text : std::nullopt, testCase.saved);
        // Blank text saves no avatar at all, so there is no background to check. The other rows
        // start from nothing and get teal, the swatch of TandriIdentity::me.
        if (saved) {
            EXPECT_EQ(saved->background, AvatarBackground::teal);
        }
    }
}

TEST_F(AvatarEditorSheetTest, UseDefaultLeavesNoAvatarUntilSomethingNewIsChosen) {
    enum class Step { useDefault, tapSage, typeX, photoMode, textMode };
    // The mode showing at Done decides what is saved, and a mode without content saves nothing. A
    // swatch alone is not content, but it is remembered: sage tapped before the X is typed ends up
    // behind the X. Switching modes does not discard the letters.
    const struct {
        const char* name;
        std::optional<MemberAvatar> start;
        std::vector<Step> steps;
        std::optional<MemberAvatar> saved;
    } cases[] = {
        {"use default", textAvatar("AB", AvatarBackground::lavender), {Step::useDefault}, std::nullopt},
        {"then a swatch", textAvatar("AB", std::nullopt), {Step::useDefault, Step::tapSage}, std::nullopt},
        {"then a swatch and a text",
         std::nullopt,
         {Step::useDefault, Step::tapSage, Step::typeX},
         textAvatar("X", AvatarBackground::sage)},
        {"drops the photo", photoAvatar(solidPhoto({9, 9, 9})), {Step::useDefault}, std::nullopt},
        {"photo mode without a photo", std::nullopt, {Step::typeX, Step::photoMode}, std::nullopt},
        {"switching back keeps the text",
         std::nullopt,
         {Step::typeX, Step::photoMode, Step::textMode},
         textAvatar("X", AvatarBackground::teal)},
        {"text chosen over the photo",
         photoAvatar(solidPhoto({9, 9, 9})),
         {Step::textMode, Step::typeX},
         textAvatar("X", AvatarBackground::teal)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto driver = open(testCase.start);
        for (const Step step : testCase.steps) {
            switch (step) {
            case Step::useDefault:
                driver->tap(*driver->find("avatarEditor.useDefault"));
                break;
            case Step::tapSage:
                driver->tap(*driver->find("avatarEditor.swatch.sage"));
                break;
            case Step::typeX:
                driver->type(*driver->find("avatarEditor.text"), "X");
                break;
            case Step::photoMode:
                driver->select(*driver->find("avatarEditor.mode"), "photo");
                break;
            case Step::textMode:
                driver->select(*driver->find("avatarEditor.mode"), "text");
                break;
            }
        }
        EXPECT_EQ(done(*driver), testCase.saved);
    }
}

TEST_F(AvatarEditorSheetTest, CancelSavesNothing) {
    auto driver = open(textAvatar("AB", std::nullopt));
    // The edit gives Cancel a change to discard.
    driver->type(*driver->find("avatarEditor.text"), "C");
    driver->tap(*driver->find("avatarEditor.cancel"));
    EXPECT_FALSE(isSheetUp(*driver));
    // The list itself is checked because a saved nullopt would also be a save, which done() could
    // not tell from none.
    EXPECT_TRUE(saved->empty());
}

TEST_F(AvatarEditorSheetTest, APickedPhotoBecomesTheAvatarOnceLoaded) {
    auto driver = open(std::nullopt);
    driver->select(*driver->find("avatarEditor.mode"), "photo");
    // Red over the middle half of a tall photo: the avatar is its middle square.
    const auto tall = makeJpeg(1000, 2000, [](std::uint32_t, std::uint32_t y) {
        // The picture is 1000 wide, so its middle square covers rows 500 to 1499, exactly the red
        // band. A crop from the top, or squeezing the whole height, would bring blue into the
        // first row.
        return y >= 500 && y < 1500 ? Rgb{220, 20, 20} : Rgb{20, 20, 220};
    });
    driver->pickPhoto(*driver->find("avatarEditor.photoPicker"), tall);
    // Done is off while a load is pending, so the sheet cannot be closed with the pick still
    // undecided.
    EXPECT_FALSE(driver->isEnabled(*driver->find("avatarEditor.done")));
    ASSERT_EQ(jobs->size(), 1u);
    runJob(*driver, 0);
    EXPECT_TRUE(driver->isEnabled(*driver->find("avatarEditor.done")));
    EXPECT_TRUE(driver->findText("Choose Another Photo"));
    const auto saved = done(*driver);
    ASSERT_TRUE(saved && saved->imageData);
    // A saved photo stands alone, without the letters or background of text mode.
    EXPECT_FALSE(saved->text || saved->background);
    const auto decoded = decodeImage(*saved->imageData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 256u);
    // Samples the top left pixel, where a crop that starts too high shows first; the middle would
    // be red even for the uncropped picture.
    EXPECT_TRUE(isRoughly({decoded->rgb[0], decoded->rgb[1], decoded->rgb[2]}, {220, 20, 20}));
}

TEST_F(AvatarEditorSheetTest, AFileThatIsNoPhotoKeepsThePreviousOne) {
    // Goes through the sheet's own conversion, so the photo kept later is one the editor could
    // have stored itself.
    const auto earlier = AvatarEditorSheet::makeAvatarImageData(solidPhoto({20, 200, 20}), 0.8);
    ASSERT_TRUE(earlier);
    // Two short texts with image signatures but no picture, a JPEG whose stated size is changed to
    // 0 by 10, and an empty file. Each must end the load and leave the earlier bytes unchanged.
    for (const auto& file : {platform::dataFromString("GIF89a"), platform::dataFromString("ftypheic"),
                             withJpegSize(solidPhoto({1, 1, 1}), 0, 10), platform::Data{}}) {
        // runJob below takes index 0, which must be this round's load and not the first round's.
        jobs->clear();
        saved->clear();
        auto driver = open(photoAvatar(*earlier));
        driver->pickPhoto(*driver->find("avatarEditor.photoPicker"), file);
        runJob(*driver, 0);
        EXPECT_TRUE(driver->isEnabled(*driver->find("avatarEditor.done")));
        EXPECT_EQ(done(*driver), photoAvatar(*earlier));
    }
}

TEST_F(AvatarEditorSheetTest, ALoadThatFailsStopsTheSpinner) {
    // Built by hand instead of through open(), because loadPhoto has to be replaced before the
    // builder copies the sheet.
    AvatarEditorSheet sheet{"My Avatar", std::nullopt, std::nullopt, "ZQ", TandriIdentity::me, ""};
    sheet.loadPhoto = [](const PhotoPickerItem&) -> std::optional<platform::Data> {
        // Thrown inside the queued job, which runJob calls directly. The failure must therefore be
        // handled within the job, or it would escape into the test.
        throw std::runtime_error("the library is gone");
    };
    auto driver = present(AppLanguage::english, [sheet, workers = &loads] {
        return view(sheet).environmentValue(cloudCallWorkersKey, workers);
    });
    driver->select(*driver->find("avatarEditor.mode"), "photo");
    driver->pickPhoto(*driver->find("avatarEditor.photoPicker"), solidPhoto({1, 2, 3}));
    EXPECT_FALSE(driver->isEnabled(*driver->find("avatarEditor.done")));
    runJob(*driver, 0);
    EXPECT_TRUE(driver->isEnabled(*driver->find("avatarEditor.done")));
    // The title for an empty photo shows that the failed load set nothing.
    EXPECT_TRUE(driver->findText("Choose Photo"));
}

// Loads end in any order; only the newest pick applies, and Use Default ends every load.
TEST_F(AvatarEditorSheetTest, OnlyTheNewestPickApplies) {
    constexpr Rgb red{220, 20, 20}, blue{20, 20, 220};
    const struct {
        const char* name;
        std::vector<std::size_t> finishOrder; // the loads of the red (0) and the blue (1) pick
        bool useDefaultBeforeFinishing;
        // Loading is read from Done being disabled. With finish order {0, 1} the red load ends
        // while blue is pending, so the sheet is still loading; with {1, 0} blue settles it and
        // the late red changes nothing. After Use Default neither result counts.
        std::vector<bool> loadingAfterEach;
        std::optional<Rgb> saved;
    } cases[] = {
        {"newest ends last", {0, 1}, false, {true, false}, blue},
        {"newest ends first", {1, 0}, false, {false, false}, blue},
        {"use default while both load", {1, 0}, true, {false, false}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        jobs->clear();
        saved->clear();
        // Letters to start from, so Use Default is there to tap.
        auto driver = open(textAvatar("AB", std::nullopt));
        driver->select(*driver->find("avatarEditor.mode"), "photo");
        driver->pickPhoto(*driver->find("avatarEditor.photoPicker"), solidPhoto(red));
        // Picked before the first load has run, so jobs 0 and 1 are both pending and can end in
        // either order.
        driver->pickPhoto(*driver->find("avatarEditor.photoPicker"), solidPhoto(blue));
        if (testCase.useDefaultBeforeFinishing)
            driver->tap(*driver->find("avatarEditor.useDefault"));
        for (std::size_t step = 0; step < testCase.finishOrder.size(); ++step) {
            runJob(*driver, testCase.finishOrder[step]);
            EXPECT_EQ(!driver->isEnabled(*driver->find("avatarEditor.done")),
                      testCase.loadingAfterEach[step]);
        }
        const auto avatar = done(*driver);
        // Stops here on a mismatch, so the wanted colour below is read only when there is one.
        ASSERT_EQ(avatar.has_value(), testCase.saved.has_value());
        if (avatar) {
            EXPECT_TRUE(isRoughly(middleColour(*avatar->imageData), *testCase.saved));
        }
    }
}

TEST_F(AvatarEditorSheetTest, PreviewShowsAnOversizedStoredAvatarAsTheFallback) {
    // The limit is 2048 on either side, inclusive. The other side stays at 16, so 2049 by 16 fails
    // with a mere 32784 pixels: the side length counts, not the area.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        bool drawn;
    } cases[] = {{2048, 16, true}, {16, 2048, true}, {2049, 16, false}, {16, 2049, false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.width) + " x " + std::to_string(testCase.height));
        const auto png = makePng(testCase.width, testCase.height, [](std::uint32_t, std::uint32_t) {
            return Rgb{1, 2, 3};
        });
        auto driver = open(photoAvatar(png));
        EXPECT_EQ(driver->findText("ZQ").has_value(), !testCase.drawn);
    }
}

} // namespace
} // namespace tandri
