/*
 * Checks that a view redraws when a setting it read changes, though it never declares which
 * settings it follows. Each case draws the view once, changes the store from outside, lets the
 * actor run and reads the text again by its identifier. The view calls the same functions as the
 * real screens, so reads made deep inside them have to be noticed too.
 */
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "ViewSettingsFixture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform::ui;
using namespace tandri;

namespace {

// A body that shows what screens derive from the settings, read through the
// screens' own functions, with no list of what it follows.
struct DerivedSettingsView {
    // Not owned: the test's shared pointer keeps the store alive longer than the driver.
    const SettingsStore* settings;
    Node body(ViewContext&) const {
        return vstack({text(settings->partnerDisplayName()).accessibilityIdentifier("partner"),
                       text(SettingsTabView::syncStatusText(*settings, settings->appLanguage().get(), "de_DE",
                                                            platform::TimeZone::gmt()))
                           .accessibilityIdentifier("sync")});
    }
};

TEST(SettingsReadByBodyTest, ASettingReadInABodyAndChangedElsewhereRedrawsIt) {
    const struct {
        const char* shown;
        std::function<void(SettingsStore&)> change;
        const char* text;
    } cases[] = {
        {"partner", [](SettingsStore& s) { s.setPartnerSyncedDisplayName("Bob"); }, "Bob"},
        {"partner", [](SettingsStore& s) { s.setPartnerNoteName("Bobby"); }, "Bobby"},
        {"sync", [](SettingsStore& s) { s.setSyncPhase(SyncPhase::syncing); },
         "Syncing selected calendars..."},
        {"sync", [](SettingsStore& s) { s.setLastSyncAt(platform::Date(3600)); }, "Last sync 01:00"},
        {"sync", [](SettingsStore& s) { s.setAppLanguage(AppLanguage::chinese); }, "尚未同步"},
    };
    for (const auto& c : cases) {
        platform::MainActor actor;
        actor.setManualMode(true);
        const auto settings = makeViewSettings(AppLanguage::english);
        // The first drawing happens before the change, so the new text can only come from a
        // redraw.
        HeadlessDriver driver(actor, [&] { return view(DerivedSettingsView{settings.get()}); });
        c.change(*settings);
        driver.runUntilIdle();
        EXPECT_EQ(driver.readText(*driver.find(c.shown)), c.text) << c.text;
    }
}

} // namespace
