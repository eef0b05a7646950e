/*
 * Checks the four-step pairing guide by drawing it headless and reading the resulting node tree.
 * The fixture's guide method turns a state into a driver, and the row helpers then pick out
 * markers and labels by child position, so both tests depend on the layout order of the guide. The
 * first test walks a table of role and step against expected shapes, colours and words; the second
 * compares two drawings that differ only in the confirming flag.
 */
#include "Tandri/Views/Pairing/PairingProgressGuide.h"

#include "PairingCardFixture.h"
#include "Tandri/Views/Style/TandriIdentity.h"
#include "Tandri/Views/Style/TandriPalette.h"

using namespace platform::ui;
using namespace tandri;

namespace {

class PairingProgressGuideTest : public PairingCardFixture {
protected:
    // The view builder captures copies of the state and name, so a caller may change its own state
    // afterwards without touching the guide already drawn.
    std::unique_ptr<HeadlessDriver> guide(PairingGuideState state,
                                          AppLanguage language = AppLanguage::english,
                                          std::optional<std::string> partnerName = "Mia") {
        return show(language, [state, partnerName] {
            return view(PairingProgressGuide{state, partnerName});
        });
    }
    // The marker row: marker, then connector and marker for each later step.
    static const std::vector<Node>& markerRow(HeadlessDriver& driver) {
        // Child 1 of the guide is the progress block; inside it child 0 holds the markers and
        // child 1 the labels. The reference points into the driver's tree, so the driver must stay
        // alive while it is used.
        return driver.nodeWith("pairing-guide").children.at(1).children.at(0).children;
    }
    static const std::vector<Node>& labelRow(HeadlessDriver& driver) {
        return driver.nodeWith("pairing-guide").children.at(1).children.at(1).children;
    }
    // Takes the first frame modifier that sets a width. A node without one gives 0, which matches
    // neither 14 nor 16 and so fails the width checks.
    static double width(const Node& node) {
        for (const auto& modifier : node.modifiers)
            if (const auto* frame = std::get_if<FrameModifier>(&modifier); frame && frame->frame.width)
                return *frame->frame.width;
        return 0;
    }
};

enum class Look { done, current, toCome };

TEST_F(PairingProgressGuideTest, MarkersConnectorsAndLabelsFollowTheStepAndWhoseMoveItIs) {
    const Color me = accentColor(TandriIdentity::me);
    const Color partner = accentColor(TandriIdentity::partner);
    struct Case {
        const char* name;
        PairingGuideState state;
        Look looks[4];
        // The accent of whoever acts at that step; the receiver's row is the initiator's with me
        // and partner swapped.
        Color actors[4];
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"initiator at the first step",
         {PairingGuideRole::initiator, PairingGuideStep::firstLinkSent, false},
         {Look::current, Look::toCome, Look::toCome, Look::toCome},
         {me, partner, partner, me},
         {"You send", "They accept", "They send back", "You accept"}},
        {"initiator at the last step",
         {PairingGuideRole::initiator, PairingGuideStep::linkBackAccepted, false},
         {Look::done, Look::done, Look::done, Look::current},
         {me, partner, partner, me},
         {"You send", "They accept", "They send back", "You accept"}},
        {"receiver at the first step",
         {PairingGuideRole::receiver, PairingGuideStep::firstLinkSent, false},
         {Look::current, Look::toCome, Look::toCome, Look::toCome},
         {partner, me, me, partner},
         {"They send", "You accept", "You send back", "They accept"}},
        {"receiver at the last step",
         {PairingGuideRole::receiver, PairingGuideStep::linkBackAccepted, false},
         {Look::done, Look::done, Look::done, Look::current},
         {partner, me, me, partner},
         {"They send", "You accept", "You send back", "They accept"}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        auto driver = guide(example.state);
        const auto& row = markerRow(*driver);
        // Has to stop the test on failure, since the loop indexes up to row[6] without a bounds
        // check.
        ASSERT_EQ(row.size(), 7u) << "four markers and three connectors";
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step + 1);
            // Markers sit at even indexes: steps 0 to 3 are at 0, 2, 4 and 6.
            const Node& marker = row[step * 2];
            const Color& accent = example.actors[step];
            switch (example.looks[step]) {
            case Look::done:
                EXPECT_EQ(marker.shape.fill, accent);
                EXPECT_FALSE(marker.shape.stroke);
                EXPECT_EQ(width(marker), 14);
                break;
            case Look::current:
                EXPECT_EQ(marker.shape.fill, TandriPalette::surface());
                EXPECT_EQ(marker.shape.stroke, (Stroke{accent, 3, {}}));
                EXPECT_EQ(width(marker), 16);
                break;
            case Look::toCome:
                EXPECT_FALSE(marker.shape.fill);
                EXPECT_EQ(marker.shape.stroke, (Stroke{TandriPalette::hairline(), 2, {}}));
                EXPECT_EQ(width(marker), 14);
                break;
            }
            // The connector before a marker is at the odd index step * 2 - 1, so the first step
            // has none. It takes the look and accent of the step it leads to: for the initiator at
            // the last step, row[5] is drawn in the me accent although the step before belongs to
            // the partner.
            if (step > 0) {
                const Shape& bar = row[step * 2 - 1].shape;
                switch (example.looks[step]) {
                case Look::done:
                    EXPECT_EQ(bar, Shape::rectangle().filled(accent));
                    break;
                case Look::current:
                    EXPECT_EQ(bar, Shape::line().stroked(accent, 3, {6, 5}));
                    break;
                case Look::toCome:
                    EXPECT_EQ(bar, Shape::rectangle().filled(TandriPalette::hairline()));
                    break;
                }
            }
            const Node& label = labelRow(*driver).at(step);
            const bool current = example.looks[step] == Look::current;
            EXPECT_EQ(label.text, example.labels[step]);
            EXPECT_EQ(label.font->weight, current ? FontWeight::semibold : FontWeight::regular);
            // A finished step's label has the same plain style as one still to come; its accent
            // stays on the marker and connector.
            EXPECT_EQ(label.foreground, current ? accent : TandriPalette::secondaryText());
        }
        EXPECT_TRUE(driver->nodeWith("pairing-guide").children.at(1).accessibility.hidden);
    }
}

TEST_F(PairingProgressGuideTest, ConfirmingAddsOnlyTheSpinnerRowInEitherLanguage) {
    const struct {
        AppLanguage language;
        const char* counter;
        const char* confirming;
    } cases[] = {{AppLanguage::english, "Step 2 of 4", "Confirming with iCloud…"},
                 {AppLanguage::chinese, "第 2 步 · 共 4 步", "正在和 iCloud 确认…"}};
    for (const auto& example : cases) {
        // firstLinkAccepted is the second of the four steps, hence the 2 and 4 in the counter
        // texts.
        PairingGuideState state{PairingGuideRole::receiver, PairingGuideStep::firstLinkAccepted, false};
        auto still = guide(state, example.language);
        state.isConfirmingAccept = true;
        auto confirming = guide(state, example.language);

        EXPECT_FALSE(still->find("pairing-guide-confirming"));
        ASSERT_TRUE(confirming->find("pairing-guide-confirming"));
        EXPECT_EQ(confirming->readText(*confirming->find("pairing-guide-confirming")), example.confirming);
        EXPECT_TRUE(confirming->findText(example.counter));
        const auto& withRow = confirming->nodeWith("pairing-guide").children;
        const auto& without = still->nodeWith("pairing-guide").children;
        // Exactly one extra child, with the counter row still first and unchanged, shows that
        // confirming adds to the guide without altering its header.
        ASSERT_EQ(withRow.size(), without.size() + 1);
        EXPECT_EQ(withRow[0].readableText(), without[0].readableText());
        EXPECT_TRUE(withRow[0].accessibility.combinesChildren);
    }
}

} // namespace
