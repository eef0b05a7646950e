/*
 * Gives view tests a fixed place and a time they control: dates are wall-clock times in Berlin,
 * and the actor runs queued work only when driven.
 */
#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/EnvironmentKeys.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <gtest/gtest.h>
#include <memory>

// A main actor in manual mode, a Berlin calendar and dates in it.
class CalendarViewFixture : public ::testing::Test {
protected:
    CalendarViewFixture() { actor.setManualMode(true); }

    // Static, so that the initializer of `calendar` can call it while the fixture is still being
    // built.
    static platform::Calendar berlin(int firstWeekday) {
        return platform::Calendar(*platform::TimeZone::named("Europe/Berlin"), firstWeekday);
    }
    // The components must form a real date, since the result is dereferenced unchecked.
    platform::Date at(int year, int month, int day, int hour = 0, int minute = 0) const {
        platform::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        return *calendar->date(components);
    }
    platform::ui::EnvironmentValues environment(tandri::AppLanguage language,
                                                std::string locale = "en_US") const {
        platform::ui::EnvironmentValues values;
        values.set(platform::ui::calendarKey, calendar);
        values.set(platform::ui::localeKey, std::move(locale));
        values.set(tandri::settingsKey, makeViewSettings(language));
        return values;
    }
    // The cast is unchecked, so the actor's clock has to be a ManualClock.
    void setToday(platform::Date date) {
        std::static_pointer_cast<platform::ManualClock>(actor.clock())->set(date);
    }

    platform::MainActor actor;
    // First weekday 2 is Monday, so 11 March 2026 falls in the week Mar 9-15.
    std::shared_ptr<const platform::Calendar> calendar =
        std::make_shared<const platform::Calendar>(berlin(2));
};
