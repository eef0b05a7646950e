/*
 * Base for tests that draw a pairing view without a screen. The fixture owns the actor and
 * calendar that the drivers from `show` work with, so queued work runs when a test lets it and
 * dates do not depend on the machine's time zone.
 */
#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <gtest/gtest.h>
#include <memory>

// A pairing view drawn as the root, on a manual main actor whose virtual clock
// is pinned, in a GMT calendar.
class PairingCardFixture : public ::testing::Test {
protected:
    PairingCardFixture() { actor.setManualMode(true); }

    // Settings and calendar go in as environment values, so the drawn view reads the given
    // language and the GMT calendar.
    std::unique_ptr<platform::ui::HeadlessDriver> show(tandri::AppLanguage language,
                                                       std::function<platform::ui::Node()> root) {
        platform::ui::EnvironmentValues values;
        values.set(tandri::settingsKey, makeViewSettings(language));
        values.set(platform::ui::calendarKey, calendar);
        return std::make_unique<platform::ui::HeadlessDriver>(actor, std::move(root), values);
    }
    // Builds a moment in the fixture's own calendar. The parts must form a valid date, because the
    // result is dereferenced directly.
    platform::Date at(int year, int month, int day, int hour, int minute) const {
        return *calendar->date(platform::DateComponents{year, month, day, hour, minute, 0, 0});
    }
    void pinClock(platform::Date now) { actor.manualClock()->set(now); }

    // The first node, topmost layer first, whose accessibility label is the text.
    static const platform::ui::Node* labelled(const platform::ui::Node& node, const std::string& wanted) {
        // A node is tested before its children, so a labelled parent wins over a child with the
        // same label. The pointer refers into the given tree and must not be used after that tree
        // is gone.
        if (node.accessibility.label == wanted)
            return &node;
        for (const auto& child : node.children)
            if (const auto* found = labelled(child, wanted))
                return found;
        return nullptr;
    }

    platform::MainActor actor;
    std::shared_ptr<const platform::Calendar> calendar =
        std::make_shared<const platform::Calendar>(platform::TimeZone::gmt());
};
