/*
 * Checks which calendars the create-invite form offers for an event and which one it preselects.
 * Each case of a table builds a fresh rig, adds calendars, shares some of them through the
 * settings, and compares the loaded titles and the chosen identifier with the expected ones. The
 * choice falls through a chain: the last own event's calendar, the store's default, Kovalt, and
 * finally the first by title.
 */
#include "Tandri/Views/Calendar/CreateInviteCalendarChoices.h"

#include "tests/Tandri/Sync/SyncRunFixture.h"

#include <gtest/gtest.h>

using namespace tandri;
using namespace tandri::test_support;

namespace {

TEST(CreateInviteCalendarChoicesTest,
     OffersTheWritableSharedCalendarsAndPreselectsByTheFirstRuleThatApplies) {
    enum Calendar { none, home, kovalt, work, readOnly, unshared };
    const struct {
        const char* name;
        Calendar last, fallback;
        bool withKovalt, shareAny;
        Calendar expected;
    } cases[] = {
        {"the last own event's calendar", work, home, true, true, work},
        {"a read-only last calendar passes to the default", readOnly, home, true, true, home},
        {"an unshared last and default pass to Kovalt", unshared, unshared, true, true, kovalt},
        {"without Kovalt the first by title", none, none, false, true, home},
        {"nothing shared, nothing chosen", work, home, true, false, none},
    };
    for (const auto& c : cases) {
        SyncRig rig;
        auto writable = [&](const std::string& title, bool allowsChanges = true) {
            auto calendar = rig.calendarNamed(title);
            calendar.allowsContentModifications = allowsChanges;
            return rig.eventStore->addCalendar(calendar).calendarIdentifier;
        };
        // Archive is shared but read-only and Unshared is writable but not shared, so neither
        // title may be offered, each for its own reason.
        std::map<Calendar, std::string> ids{{home, rig.home.calendarIdentifier},
                                            {work, writable("Work")},
                                            {readOnly, writable("Archive", false)},
                                            {unshared, writable("Unshared")}};
        // Added before the shared set is built, so that it is shared along with the others.
        if (c.withKovalt)
            ids[kovalt] = writable("kovált");
        std::set<std::string> shared;
        if (c.shareAny)
            for (const auto& [calendar, id] : ids)
                if (calendar != unshared)
                    shared.insert(id);
        rig.settings.setSelectedCalendarIDs(shared);
        if (c.last != none)
            rig.settings.setLastOwnEventCalendarID(ids[c.last]);
        if (c.fallback != none)
            rig.eventStore->setDefaultCalendar(ids[c.fallback]);

        const auto loaded = CreateInviteCalendarChoices::load(*rig.calendarAccess, rig.settings);
        std::vector<std::string> titles;
        for (const auto& choice : loaded.choices)
            titles.push_back(choice.title);
        // The lower-case kovált comes between Home and Work, whereas a plain byte order would put
        // it last.
        const std::vector<std::string> expectedTitles =
            !c.shareAny    ? std::vector<std::string>{}
            : c.withKovalt ? std::vector<std::string>{"Home", "kovált", "Work"}
                           : std::vector<std::string>{"Home", "Work"};
        EXPECT_EQ(titles, expectedTitles) << c.name;
        // The test for none comes first, because indexing the map with it would add an empty
        // identifier.
        EXPECT_EQ(loaded.calendarID, c.expected == none ? std::nullopt : std::optional(ids[c.expected]))
            << c.name;
    }
}

} // namespace
