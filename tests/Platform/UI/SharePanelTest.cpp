/*
 * Checks the share panel and the paste button by driving views through HeadlessDriver, with no
 * real page. Sharer is drawn as the root; its buttons put a share offer, a share link's text or a
 * sheet on the layer stack, and the tests answer the top layer by a tap or by dispatching the
 * event a page would send. The fixture owns the counters Sharer writes to, and queued callbacks
 * are drained with runUntilIdle before they are counted.
 */
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/HtmlRenderer.h"
#include "Platform/UI/Views.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// A root that offers a text through the environment's share action, a share
// link, and a sheet over them; the share panel must come over all of them.
struct Sharer {
    // Shared with the fixture, so a completion that runs long after the body returned still lands
    // in the counter the test reads.
    std::shared_ptr<int> completions;
    std::shared_ptr<std::vector<bool>> offers;

    Node body(ViewContext& context) const {
        // Fetched while the body runs and captured by value, so the tap needs neither the context
        // nor this struct.
        const ShareSheetAction share = context.environment(shareSheetKey);
        auto sheetUp = context.state("sheetUp", false);
        return vstack({button("Offer",
                              [share, completions = completions, offers = offers] {
                                  offers->push_back(share.present("<b>key</b> & letter",
                                                                  [completions] { ++*completions; }));
                              })
                           .accessibilityIdentifier("offer"),
                       shareLink(text("Tips"), "the tips").accessibilityIdentifier("tips"),
                       button("Sheet", [sheetUp] { sheetUp.set(true); }).accessibilityIdentifier("sheet")})
            .present(sheet(sheetUp.binding(), [] { return text("under the panel"); }));
    }
};

class SharePanelTest : public ::testing::Test {
protected:
    SharePanelTest() { actor.setManualMode(true); }

    std::unique_ptr<HeadlessDriver> open(const std::string& locale = "en_US") {
        EnvironmentValues values;
        values.set(localeKey, locale);
        return std::make_unique<HeadlessDriver>(
            actor,
            [this] {
                return view(Sharer{completions, offers});
            },
            values);
    }
    static bool panelUp(HeadlessDriver& driver) {
        return driver.topLayer().kind == Presentation::Kind::sharePanel;
    }

    platform::MainActor actor;
    std::shared_ptr<int> completions = std::make_shared<int>(0);
    std::shared_ptr<std::vector<bool>> offers = std::make_shared<std::vector<bool>>();
};

// A default-made action has no runtime behind it: present answers false at once and the callback
// does not run.
TEST(SharePanelWithoutRuntimeTest, NothingShowsAndNothingCompletes) {
    bool completed = false;
    EXPECT_FALSE(ShareSheetAction{}.present("text", [&completed] { completed = true; }));
    EXPECT_FALSE(completed);
}

TEST_F(SharePanelTest, ThePanelComesOverTheTopmostLayerAndEndsOnceByCopyOrCancel) {
    struct Case {
        const char* name;
        // Ends the panel and returns what the runtime answered; copying counts one completion,
        // cancelling none.
        std::function<UiEventResult(HeadlessDriver&)> end;
        int completions;
    };
    const Case cases[] = {
        {"copy button", [](HeadlessDriver& d) { return d.tap(*d.findText("Copy")); }, 1},
        {"copied in the page",
         [](HeadlessDriver& d) {
             return d.runtime().dispatch(UiEvent{d.topLayer().id(), UiEventKind::shareCompleted});
         },
         1},
        {"cancel button", [](HeadlessDriver& d) { return d.tap(*d.findText("Cancel")); }, 0},
        {"cancelled in the page", [](HeadlessDriver& d) { return d.dismissSheet(); }, 0},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        *completions = 0;
        auto driver = open();
        // The sheet goes up first, and the driver can still tap the offer beneath it, so the
        // layers are root, sheet and panel: three.
        driver->tap(*driver->find("sheet"));
        driver->tap(*driver->find("offer"));
        ASSERT_EQ(driver->layerCount(), 3u);
        ASSERT_TRUE(panelUp(*driver));
        EXPECT_EQ(*offers, std::vector<bool>{true});
        EXPECT_TRUE(driver->findText("<b>key</b> & letter"));
        // Copied now, because once the panel is gone the top layer is the sheet.
        const std::string panel = driver->topLayer().id();
        // An event of the wrong kind is refused and must leave the panel up, as the case still has
        // to end it.
        EXPECT_EQ(driver->runtime().dispatch(UiEvent{panel, UiEventKind::alertButton}),
                  UiEventResult::unsupported);

        EXPECT_EQ(example.end(*driver), UiEventResult::handled);
        driver->runUntilIdle();
        EXPECT_EQ(*completions, example.completions);
        EXPECT_EQ(driver->layerCount(), 2u) << "the sheet under the panel stays";

        // A second report for the same panel finds its layer gone, so the count stays at 1 after a
        // copy and 0 after a cancel.
        EXPECT_EQ(driver->runtime().dispatch(UiEvent{panel, UiEventKind::shareCompleted}),
                  UiEventResult::staleView);
        driver->runUntilIdle();
        EXPECT_EQ(*completions, example.completions);
        // The vector outlives the driver of each case; left uncleared, the second case would
        // compare {true, true} with {true}.
        offers->clear();
    }
}

TEST_F(SharePanelTest, AShareLinkOffersItsTextAndTheTextsFollowTheDeviceLanguage) {
    const struct {
        const char* locale;
        std::vector<std::string> buttons;
    } cases[] = {{"en_US", {"Copy", "Cancel"}}, {"zh_CN", {"拷贝", "取消"}}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.locale);
        auto driver = open(example.locale);
        driver->tap(*driver->find("tips"));
        ASSERT_TRUE(panelUp(*driver));
        EXPECT_TRUE(driver->findText("the tips"));
        for (const auto& title : example.buttons)
            EXPECT_TRUE(driver->findText(title)) << title;
    }
}

TEST_F(SharePanelTest, ThePageGetsTheTextEscapedAndTheHintForCopyingByHand) {
    auto driver = open();
    driver->tap(*driver->find("offer"));
    const std::string html = HtmlRenderer::render(driver->runtime().layers());
    const std::string panel = driver->topLayer().id();
    // The expected string covers two things at once: the angle brackets and the ampersand turned
    // into entities, and the panel's id on the text area that holds them.
    EXPECT_NE(html.find("readonly data-share-text=\"" + panel +
                        "\">&lt;b&gt;key&lt;/b&gt; &amp; letter</textarea>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<p class=\"share-hint\" hidden>Press Ctrl+C to copy</p>"), std::string::npos);
    EXPECT_NE(html.find("data-share-copy=\"" + panel + "\">Copy</button>"), std::string::npos);
    EXPECT_NE(html.find("data-share-cancel=\"" + panel + "\">Cancel</button>"), std::string::npos);
}

TEST(PasteButtonTest, HandsOverTheClipboardTextOnTheMainActorAndNothingWhenEmpty) {
    platform::MainActor actor;
    actor.setManualMode(true);
    std::vector<std::vector<std::string>> deliveries;
    // Chinese is named by script here, zh_Hans, where the panel test names it by region, zh_CN;
    // both must lead to the Chinese texts.
    for (const char* locale : {"en_US", "zh_Hans"}) {
        EnvironmentValues values;
        values.set(localeKey, std::string(locale));
        HeadlessDriver driver(
            actor,
            [&deliveries] {
                return pasteButton([&deliveries](std::vector<std::string> items) {
                           deliveries.push_back(std::move(items));
                       })
                    .accessibilityIdentifier("paste");
            },
            values);
        const auto found = driver.find("paste");
        ASSERT_TRUE(found);
        EXPECT_EQ(driver.readText(*found), std::string(locale) == "en_US" ? "Paste" : "粘贴");
        const std::string html = HtmlRenderer::render(driver.runtime().layers());
        EXPECT_NE(html.find("data-paste=\"" + *found + "\""), std::string::npos) << html;
        EXPECT_EQ(html.find("data-tap="), std::string::npos) << "a click must read the clipboard first";

        deliveries.clear();
        EXPECT_EQ(driver.runtime().dispatch(UiEvent{*found, UiEventKind::paste, "https://example.com/x"}),
                  UiEventResult::handled);
        EXPECT_TRUE(deliveries.empty()) << "delivered before the main actor ran";
        driver.runUntilIdle();
        // An empty clipboard still calls the handler, with an empty list: the two deliveries are
        // one text and then no items.
        driver.pasteFromClipboard(*found, "");
        EXPECT_EQ(deliveries, (std::vector<std::vector<std::string>>{{"https://example.com/x"}, {}}));
        // The button is there but takes no such event, whereas the next id names no button and
        // counts as stale.
        EXPECT_EQ(driver.runtime().dispatch(UiEvent{*found, UiEventKind::shareCompleted}),
                  UiEventResult::unsupported);
        EXPECT_EQ(driver.runtime().dispatch(UiEvent{"L0.9", UiEventKind::paste, "late"}),
                  UiEventResult::staleView)
            << "a paste for a button that went";
        // Neither refused event reached the handler.
        EXPECT_EQ(deliveries.size(), 2u);
    }
}

} // namespace
