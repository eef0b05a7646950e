/*
 * Checks that a selection of live mirrors outside some date windows, kept between calls, stays
 * right when its inputs change. Each case fills a new on-disk store, asks once to fill the kept
 * selection, makes one change and asks again. The second answer is compared with one worked out
 * without anything kept. Keys are compared instead of objects.
 */
#include "Tandri/Calendar/KeptHardDeletes.h"

#include "Tandri/Calendar/EventMirrorService.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;
using platform::persistence::ModelContext;
using Windows = KeptHardDeletes::Windows;

std::vector<std::string> keysOf(const EventMirrorService::StoredMirrors& mirrors) {
    std::vector<std::string> keys;
    for (const auto& mirror : mirrors)
        keys.push_back(mirror->mirrorKey);
    return keys;
}

// The key must belong to a mirror already in the context, since front() on an empty result is
// undefined.
std::shared_ptr<EventMirror> stored(ModelContext& context, const std::string& key) {
    return context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, key)).front();
}

// Each case changes one input of a kept selection; its answer must be what testing every mirror gives, and
// differ from before.
TEST(KeptHardDeletesTest, AKeptSelectionFollowsEveryChangedInput) {
    const EventMirrorService service;
    const Windows windows{{unixDate(0), unixDate(10 * oneDay)}};
    struct Case {
        const char* name;
        std::function<void(ModelContext&)> change;
        Windows windows;
    };
    // Wraps a change so that it is saved straight after. The last case goes without this wrapper,
    // to cover an edit that is still pending when the selection is asked for again.
    const auto saved = [](std::function<void(ModelContext&)> change) {
        return [change](ModelContext& context) {
            change(context);
            context.save();
        };
    };
    const std::vector<Case> cases{
        {"a mirror moved out of the windows",
         saved([](auto& context) { stored(context, "in")->occurrenceStartDate = unixDate(20 * oneDay); }),
         windows},
        {"a hard delete moved into the windows",
         saved([](auto& context) { stored(context, "out")->occurrenceStartDate = unixDate(oneDay); }),
         windows},
        {"a hard delete marked deleted",
         saved([](auto& context) { stored(context, "out")->deletedAt = unixDate(oneDay); }), windows},
        {"a deleted mirror made live",
         saved([](auto& context) { stored(context, "deleted")->deletedAt.reset(); }), windows},
        {"a mirror added out of the windows",
         saved([](auto& context) { context.insert(mirror("new", 30 * oneDay)); }), windows},
        {"the windows narrowed", [](ModelContext&) {}, Windows{{unixDate(0), unixDate(oneDay)}}},
        {"a mirror moved out of the windows and not saved",
         [](auto& context) { stored(context, "in")->occurrenceStartDate = unixDate(20 * oneDay); }, windows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the container so that it is destroyed after it: the directory must
        // outlast the store that lies in it.
        TemporaryDirectory directory;
        ModelContainer container{modelSchema(), ModelConfiguration{.url = directory / "store"}};
        ModelContext& context = container.mainContext();
        // With windows from day 0 to day 10, day 2 lies inside and day 12 outside. The third
        // mirror lies outside too, on day 14, but is marked deleted, so the first answer is "out"
        // alone.
        context.insert(mirror("in", 2 * oneDay));
        context.insert(mirror("out", 12 * oneDay));
        auto deleted = mirror("deleted", 14 * oneDay);
        deleted->deletedAt = unixDate(3 * oneDay);
        context.insert(deleted);
        context.save();

        KeptHardDeletes kept;
        // Both calls go through the same kept object. The changed keys are asked for with the same
        // windows as the selection, so narrowed windows reach both steps.
        const auto outside = [&](const Windows& asked) {
            const auto mirrors = context.fetchToRead<EventMirror>();
            const auto changed = kept.changedKeys(context, asked);
            return keysOf(service.liveMirrorsOutsideWindows(
                mirrors, asked, EventMirrorService::KeptRows<EventMirror>{kept.selection, changed}));
        };
        const auto before = outside(windows);
        ASSERT_EQ(before, std::vector<std::string>{"out"});
        c.change(context);
        const auto expected =
            keysOf(service.liveMirrorsOutsideWindows(context.fetchToRead<EventMirror>(), c.windows));
        // Without this check a case whose change had no effect would pass even if the kept
        // selection ignored changes altogether.
        EXPECT_NE(expected, before) << "the case changes no answer";
        EXPECT_EQ(outside(c.windows), expected);
    }
}

} // namespace
} // namespace tandri::test_support
