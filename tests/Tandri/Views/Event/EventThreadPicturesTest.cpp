/*
 * Checks how an event's comment thread refers to its authors' pictures in the rendered HTML. The
 * test stores two avatars and six comments, opens the event in a headless driver, then renders the
 * page after each of three steps. Each render is searched for `data-picture` names, which are
 * compared with the content hashes of the avatars' bytes. The same hashes must find those bytes in
 * the shared picture store, while the HTML must not contain them as base64.
 */
#include "Platform/Foundation/Base64.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/PictureStore.h"
#include "tests/Platform/UI/SampleJpeg.h"
#include "tests/Tandri/Views/Event/EventViewFixture.h"

#include <set>

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

// Every `data-picture` name on the page.
std::multiset<std::string> pictureNames(const std::string& html) {
    // A multiset keeps repeated names, so the test can count how many places show the same
    // picture.
    static const std::string attribute = "data-picture=\"";
    std::multiset<std::string> names;
    for (auto at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
        const auto start = at + attribute.size();
        names.insert(html.substr(start, html.find('"', start) - start));
    }
    return names;
}

class EventThreadPicturesTest : public EventViewFixture {};

// Each bubble shows its author's picture, yet the page carries every picture's
// bytes at most once, in the store the browser fetches from, however many
// bubbles and renders show it, and a new picture replaces the old everywhere.
TEST_F(EventThreadPicturesTest, ThePageNamesEachPictureAndCarriesNoneOfTheirBytes) {
    // The bytes must differ, because a picture's name is its content hash: if the first two were
    // equal, a single name would be counted 7 times.
    const platform::Data mine = platform::ui::test_support::jpegOf(256, 256, false, 0);
    const platform::Data partners = platform::ui::test_support::jpegOf(256, 256, false, 100);
    const platform::Data partnersNew = platform::ui::test_support::jpegOf(256, 256, false, 200);
    settings.setCurrentAvatar(MemberAvatar{.imageData = mine});
    settings.setPartnerSyncedAvatar(MemberAvatar{.imageData = partners});
    const auto event = storedMirror("bob-ev", "_bob", hoursFromNow(1), hoursFromNow(2));
    // Even numbers are Alice's and odd ones Bob's, so each writes three comments.
    for (int i = 0; i < 6; ++i)
        context().insert(
            std::make_shared<EventComment>(EventComment{.id = "c" + std::to_string(i),
                                                        .eventMirrorID = "bob-ev",
                                                        .authorMemberID = i % 2 ? "_bob" : "_alice",
                                                        .body = "Hi " + std::to_string(i),
                                                        .createdAt = now()}));
    context().save();
    auto driver = openEvent(event);

    // The steps build on each other in one open driver, so their order matters.
    const struct {
        const char* name;
        std::function<void()> step;
        const platform::Data& partners;
    } steps[] = {
        {"opened", [] {}, partners},
        {"after a key in the composer", [&] { driver->type(*driver->find("comment-field"), "x"); }, partners},
        {"after the partner's picture changed",
         [&] {
             settings.setPartnerSyncedAvatar(MemberAvatar{.imageData = partnersNew});
             driver->runUntilIdle();
         },
         partnersNew},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.step();
        const std::string html = HtmlRenderer::render(driver->runtime().layers());
        const auto names = pictureNames(html);
        const std::string myName = contentHash(mine);
        const std::string partnersName = contentHash(step.partners);
        EXPECT_EQ(names.count(myName), 3u) << "one per own bubble";
        EXPECT_EQ(names.count(partnersName), 4u) << "one per partner bubble and the header";
        // With 3 and 4 already matched, a total of 7 leaves no room for the partner's old picture
        // after the change.
        EXPECT_EQ(names.size(), 7u);
        for (const auto& [name, bytes] : {std::pair{myName, mine}, std::pair{partnersName, step.partners}}) {
            // Stops the test here if the name is missing, before the next line dereferences the
            // result.
            ASSERT_TRUE(PictureStore::shared().find(name).has_value());
            EXPECT_EQ(PictureStore::shared().find(name)->bytes, bytes);
            // The first 64 base64 characters stand for the first 48 bytes, enough to spot a
            // picture embedded from its start.
            EXPECT_EQ(html.find(platform::base64Encode(bytes).substr(0, 64)), std::string::npos);
        }
    }
}

} // namespace
