/*
 * Shows a sheet over a plain root and gives tests ways to find things in it by visible text.
 * present builds the driver with view settings for a language, and SheetHost keeps the presented
 * flag. The lookups then work on node ids, which are dotted child paths, so they follow the layout
 * of the drawn tree.
 */
#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

// A root that presents one sheet at once, driven headless on a manual main actor.
class PairingSheetFixture : public ::testing::Test {
protected:
    PairingSheetFixture() { actor.setManualMode(true); }

    std::unique_ptr<platform::ui::HeadlessDriver> present(tandri::AppLanguage language,
                                                          std::function<platform::ui::Node()> sheet) {
        platform::ui::EnvironmentValues values;
        values.set(tandri::settingsKey, makeViewSettings(language));
        return std::make_unique<platform::ui::HeadlessDriver>(
            actor, [sheet] { return platform::ui::view(SheetHost{sheet}); }, values);
    }

    // The button whose label shows the text.
    static std::string buttonWithText(platform::ui::HeadlessDriver& driver, const std::string& title) {
        const auto found = driver.findText(title);
        if (!found)
            throw std::out_of_range("no text " + title);
        for (std::string id = *found; !id.empty(); id = id.substr(0, id.rfind('.'))) {
            if (driver.node(id).kind == platform::ui::NodeKind::button)
                return id;
            // A one-segment id has no dot, so rfind gives npos and substr would return the same id
            // for ever.
            if (id.find('.') == std::string::npos)
                break;
        }
        throw std::out_of_range("no button around " + title);
    }
    // The row after the one that shows the text, in the same section.
    static std::string rowAfterText(platform::ui::HeadlessDriver& driver, const std::string& title) {
        const auto found = driver.findText(title);
        if (!found)
            throw std::out_of_range("no text " + title);
        const std::string parent = found->substr(0, found->rfind('.'));
        // The last path segment is the child index: text at "0.2.1" gives "0.2.2". Whether that
        // row exists is left to the caller.
        return parent + "." + std::to_string(std::stoi(found->substr(found->rfind('.') + 1)) + 1);
    }
    // The two layers are the root and the sheet.
    static bool isSheetUp(platform::ui::HeadlessDriver& driver) { return driver.layerCount() == 2; }

    platform::MainActor actor;

private:
    struct SheetHost {
        std::function<platform::ui::Node()> sheet;
        platform::ui::Node body(platform::ui::ViewContext& context) const {
            // Starts true so the sheet is up on the first draw; the binding lets a dismissal turn
            // it off.
            auto isPresented = context.state("isPresented", true);
            return platform::ui::text("root").present(platform::ui::sheet(isPresented.binding(), sheet));
        }
    };
};
