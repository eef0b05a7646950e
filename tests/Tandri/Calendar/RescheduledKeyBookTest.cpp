/*
 * Tests a book that remembers, from one run to the next, which rescheduled events take over the
 * key of a vanished occurrence. The test seeds a store file, lets the book answer once, changes
 * the events, the store or the set-aside keys, and asks again. The second answer must equal one
 * worked out from the whole lists without a book. The same book, batch tracker and context have to
 * serve both questions, as it is the carried-over state that is being tested.
 */
#include "Tandri/Calendar/RescheduledKeyBook.h"

#include "Platform/Foundation/MainActor.h"
#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Model/ModelSchema.h"
#include "tests/Tandri/Calendar/CalendarFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;
using platform::persistence::ModelContext;
using Shared = CalendarSourceEvents::Shared;
using KeySet = RescheduledKeyBook::KeySet;

// The fetch of mirrors filters by this value, so it has to be the owner that mirror() writes.
const std::string owner = "_owner";

// Shared and const, so a batch built from a copied list holds the very same objects for the events
// a case leaves alone.
Shared event(const std::string& id, double start, bool recurring = false) {
    CalendarSourceEvent made = sourceEvent(id, start);
    made.isRecurring = recurring;
    return std::make_shared<const CalendarSourceEvent>(std::move(made));
}

std::string keyOf(const std::string& id, double start) {
    return EventMirrorKeyPolicy::occurrenceKey(sourceEvent(id, start));
}

// Expects a matching row to exist, since front() on an empty result is undefined. The row belongs
// to the context, so writing to it is a change that context can save.
template <class T>
std::shared_ptr<T> storedWith(ModelContext& context, std::string T::*key, std::string value) {
    return context.fetch(FetchDescriptor<T>().whereEqual(key, std::move(value))).front();
}

// Works on its own copy of the list, so the rows the caller fetched stay complete.
template <class T, class Key>
std::vector<std::shared_ptr<const T>> without(std::vector<std::shared_ptr<const T>> objects, Key T::*key,
                                              const KeySet& setAside) {
    std::erase_if(objects, [&](const auto& object) { return setAside.contains((*object).*key); });
    return objects;
}

// As a run asks, the book answering first and the whole lists, less the set-aside keys, when it cannot tell.
OccurrenceKeyMap rescheduledKeys(RescheduledKeyBook* book, EventBatchChanges& batches,
                                 const CalendarSourceEvents& events, ModelContext& context,
                                 const KeySet& setAside) {
    // Tells the book whether the context holds changes that no save has announced yet; one case
    // below depends on it.
    const bool unsaved = context.hasChanges();
    const auto shadows = context.fetchToRead(FetchDescriptor<LocalEventShadow>());
    const auto mirrors =
        context.fetchToRead(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, owner));
    // The batch is stepped only when there is a book, once per question, because each step is told
    // against the batch before it. No book, or a book without an answer, both lead to the whole
    // lists below.
    if (book)
        if (auto kept = book->rescheduledKeys(events, batches.step(events),
                                              {shadows, mirrors, owner, unsaved}, setAside, context))
            return *kept;
    // The book is handed the set-aside keys as an argument, while here their rows are taken out of
    // both lists beforehand. The two ways must lead to the same keys.
    return EventMirrorKeyPolicy::keysForRescheduledEvents(
        events, without(shadows, &LocalEventShadow::id, setAside),
        without(mirrors, &EventMirror::mirrorKey, setAside), true);
}

// A store file of its own, which a second container can open too.
class RescheduledKeyBookTest : public ::testing::Test {
protected:
    RescheduledKeyBookTest() {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "rescheduled-keys-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    ~RescheduledKeyBookTest() override { std::filesystem::remove_all(folder); }

    // Each call makes a new container on the same file. A second one can thus write behind the
    // first one's back.
    std::shared_ptr<ModelContainer> open() const {
        return std::make_shared<ModelContainer>(modelSchema(), ModelConfiguration{false, folder / "store"});
    }

    std::filesystem::path folder;
};

// Each case changes one input of a kept book; its answer must be what the whole lists give, and differ from
// before.
TEST_F(RescheduledKeyBookTest, AKeptBookFollowsEveryChangedInput) {
    // E5 at 5500 is stored under no key; it inherits the key of E5 at 5000 when a live stored row holds that.
    const std::vector<Shared> firstEvents{event("E1", 1000), event("E2", 2000), event("E3", 3000),
                                          event("E5", 5500)};
    const std::string gone = keyOf("E5", 5000);
    struct Case {
        const char* name;
        // Whether a live shadow holds the key of E5 at 5000 from the start.
        bool withGone;
        std::function<void(std::vector<Shared>&)> changeEvents;
        std::function<void(ModelContext&)> changeStore;
        KeySet setAside;
    };
    const auto noEvents = [](auto&) {};
    const auto noStore = [](ModelContext&) {};
    // Runs a change and then saves it. The change is captured by value because the returned
    // function outlives this call. Cases that skip this wrapper leave the context unsaved on
    // purpose.
    const auto saved = [](std::function<void(ModelContext&)> change) {
        return [change](ModelContext& context) {
            change(context);
            context.save();
        };
    };
    const std::vector<Case> cases{
        {"an event read anew under another start", false, [](auto& e) { e[1] = event("E2", 2500); }, noStore},
        {"an event removed", true, [](auto& e) { e.pop_back(); }, noStore},
        {"an event added that carries the vanished key", true,
         [](auto& e) { e.push_back(event("E5", 5000)); }, noStore},
        {"a series' event added", false, [](auto& e) { e.push_back(event("E2", 2000 + 7 * oneDay, true)); },
         saved([](auto& context) {
             // The vanished occurrence lies three days after the added one, at 10 days against 7.
             context.insert(shadow(keyOf("E2", 2000 + 10 * oneDay), "E2", 2000 + 10 * oneDay));
         })},
        {"a lone occurrence added beside its series, far from a vanished one", true,
         [](auto& e) {
             // Takes away E5, the last event. With its inherited key gone the answer differs from
             // before, whatever is decided for E2, whose stored occurrence lies 14 days from the
             // added one.
             e.pop_back();
             e.push_back(event("E2", 2000 + 7 * oneDay));
         },
         saved([](auto& context) {
             context.insert(shadow(keyOf("E2", 2000 + 21 * oneDay), "E2", 2000 + 21 * oneDay));
         })},
        {"a shadow added that no event carries", false, noEvents,
         saved([&](auto& context) { context.insert(shadow(gone, "E5", 5000)); })},
        {"a tombstone turned live", false, noEvents, saved([&](auto& context) {
             storedWith(context, &LocalEventShadow::id, gone)->isTombstone = false;
         })},
        {"the vanished key's shadow deleted", true, noEvents,
         saved([&](auto& context) { context.remove(storedWith(context, &LocalEventShadow::id, gone)); })},
        {"the vanished key's shadow turned tombstone", true, noEvents,
         saved([&](auto& context) { storedWith(context, &LocalEventShadow::id, gone)->isTombstone = true; })},
        {"a deleted own mirror made live", false, noEvents,
         saved([&](auto& context) { storedWith(context, &EventMirror::id, gone)->deletedAt.reset(); })},
        {"another owner's mirror made own", false, noEvents, saved([&](auto& context) {
             // The deleted own mirror goes first, so that the partner's mirror becomes the one own
             // mirror under this key.
             context.remove(storedWith(context, &EventMirror::id, gone));
             storedWith(context, &EventMirror::id, "partner-" + gone)->ownerMemberID = owner;
         })},
        {"another context's write", false, noEvents,
         [this, &gone](ModelContext&) {
             // A second container on the same file stands for a writer outside the context the
             // book is asked with.
             const auto other = open();
             other->mainContext().insert(shadow(gone + "-other", "E5", 5000));
             other->mainContext()
                 .fetch(FetchDescriptor<LocalEventShadow>().whereEqual(&LocalEventShadow::id, gone))[0]
                 ->isTombstone = false;
             other->mainContext().save();
             // Lets work queued on the main actor by that save run before the book is asked again.
             platform::MainActor::shared().runUntilIdle();
         }},
        {"a tombstone turned live and not saved", false, noEvents,
         [&](auto& context) { storedWith(context, &LocalEventShadow::id, gone)->isTombstone = false; }},
        {"the vanished key set aside", true, noEvents, noStore, {gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty store; the container of the case before was released at
        // the end of its loop pass.
        std::filesystem::remove_all(folder / "store");
        const auto container = open();
        ModelContext& context = container->mainContext();
        // E1 and E2 stored as shadows and mirrors, E3 as a mirror; the key of E5 at 5000 held by a
        // tombstone (or a live shadow), a deleted own mirror and another owner's mirror.
        for (const auto& [id, start] : {std::pair{"E1", 1000.0}, std::pair{"E2", 2000.0}}) {
            context.insert(shadow(keyOf(id, start), id, start));
            context.insert(mirror(keyOf(id, start), start));
        }
        context.insert(mirror(keyOf("E3", 3000), 3000));
        auto goneShadow = shadow(gone, "E5", 5000);
        // This decides the first answer: with a live shadow E5 at 5500 already inherits the key of
        // 5000, with a tombstone it inherits nothing. A case can therefore make the key appear or
        // go away.
        goneShadow->isTombstone = !c.withGone;
        context.insert(goneShadow);
        auto deleted = mirror(gone, 5000);
        deleted->deletedAt = unixDate(8000);
        context.insert(deleted);
        auto partners = mirror(gone, 5000);
        partners->id = "partner-" + gone;
        partners->ownerMemberID = "_partner";
        context.insert(partners);
        context.save();

        RescheduledKeyBook kept;
        // The second tracker belongs to the question without a book, so that asking it cannot
        // shift the steps the kept book relies on.
        EventBatchChanges batches, unused;
        const OccurrenceKeyMap before = rescheduledKeys(&kept, batches, batchOf(firstEvents), context, {});
        // Leaves the context without pending changes, so that unsaved ones at the second question
        // come from the case itself.
        context.save(); // as a run's end does
        auto events = firstEvents;
        c.changeEvents(events);
        c.changeStore(context);
        const CalendarSourceEvents after = batchOf(events);
        const OccurrenceKeyMap expected = rescheduledKeys(nullptr, unused, after, context, c.setAside);
        // Guards the case itself: if the right answer were the old one, a book that ignored the
        // change would pass.
        EXPECT_NE(expected, before) << "the case changes no answer";
        EXPECT_EQ(rescheduledKeys(&kept, batches, after, context, c.setAside), expected);
    }
}

} // namespace
} // namespace tandri::test_support
