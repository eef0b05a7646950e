/*
 * Exercises a model context from insert and fetch through save, rollback and removal, both in
 * memory and in the file. The fixture tests work on a store file and confirm results through a
 * second container, while the others mostly use in-memory stores. Objects are plain shared
 * pointers whose fields are assigned directly; the context has to notice such changes itself when
 * it fetches or saves. Expected id lists check order as well as content: stored rows come first,
 * then pending inserts in the order they were made.
 */
#include "Platform/Foundation/MainActor.h"
#include "Platform/Foundation/TemporaryDirectory.h"
#include "Platform/Persistence/PersistenceError.h"
#include "TestModels.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using namespace platform::persistence;

namespace {

// Keeps the order of the fetch, so comparing with a list also checks the order.
std::vector<std::string> ids(const std::vector<std::shared_ptr<Note>>& notes) {
    std::vector<std::string> result;
    for (const auto& note : notes)
        result.push_back(note->id);
    return result;
}

// The file, container and context come from the protected base. Tests make changes through the
// context and use storedIDs to tell what has reached the file from what is only pending.
class StoredNotes : public ::testing::Test, protected NoteStoreFile {
protected:
    // Reads the file through a second container, so only what was saved shows.
    std::vector<std::string> storedIDs() {
        auto other = openTestStore(file);
        return ids(other->mainContext().fetch<Note>());
    }
};

} // namespace

TEST_F(StoredNotes, OneLiveObjectPerRowAndFetchesSeePendingChanges) {
    context.insert(makeNote("a", "A"));
    context.insert(makeNote("b", "B"));
    context.save();
    const auto first = context.fetch<Note>();
    const auto second = context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "b"));
    ASSERT_EQ(ids(first), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(second.size(), 1u);
    // Compares pointers, not values: the fetch by id must hand out the very object the first fetch
    // gave for "b", or edits to the two would drift apart.
    EXPECT_EQ(second[0].get(), first[1].get());

    auto pending = makeNote("c", "C");
    context.insert(pending);
    context.insert(pending); // again: nothing more
    context.remove(first[0]);
    context.remove(first[0]); // again: harmless
    // The pending deletion hides "a" and the pending insert adds "c", once despite the double
    // insert, while the file below still holds "a" and "b".
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(first[0]->modelState.isDeleted());
    EXPECT_EQ(first[0]->title, "A"); // still valid memory for whoever holds it
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"a", "b"}));

    context.save();
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(first[0]->modelState.isDeleted());
    // Saving the deletion releases the object from the context, yet its deleted mark stays for
    // whoever still holds it.
    EXPECT_FALSE(first[0]->modelState.hasContext());
    context.remove(first[0]); // after the save too
    // Removing an object the context has let go must not queue a deletion, or the context would
    // report a change that has no row.
    EXPECT_FALSE(context.hasChanges());
}

// Each case changes one type, and the typed hasChanges must answer for that type alone while the
// untyped one answers for either.
TEST_F(StoredNotes, ChangesOfOneTypeAreToldApartFromAnother) {
    context.insert(makeNote("a", "A"));
    context.insert(std::make_shared<Tag>(Tag{.id = "t", .name = "T"}));
    context.save();
    struct Case {
        const char* name;
        std::function<void(ModelContext&)> change;
        bool notes;
        bool tags;
    };
    // The field cases drop the fetched pointer as soon as they have assigned, so the edit has to
    // be found although the test no longer holds the object. The template keyword is needed
    // because c has a deduced type inside these generic lambdas.
    const std::vector<Case> cases{
        {"a note's field", [](auto& c) { c.template fetch<Note>()[0]->title = "B"; }, true, false},
        {"a tag's field", [](auto& c) { c.template fetch<Tag>()[0]->name = "U"; }, false, true},
        {"a note inserted", [](auto& c) { c.insert(makeNote("b", "B")); }, true, false},
        {"a tag deleted", [](auto& c) { c.remove(c.template fetch<Tag>()[0]); }, false, true},
        {"nothing", [](auto&) {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(context);
        EXPECT_EQ(context.hasChanges<Note>(), c.notes);
        EXPECT_EQ(context.hasChanges<Tag>(), c.tags);
        EXPECT_EQ(context.hasChanges(), c.notes || c.tags);
        // Brings back the one saved note and the one saved tag, so each case starts from the same
        // state and the [0] lookups stay valid.
        context.rollback();
    }
}

TEST_F(StoredNotes, ChangedFieldsOfFetchedObjectsAreSavedAndSeenByEqualities) {
    context.insert(makeNote("a", "old"));
    context.save();
    auto note = context.fetch<Note>()[0];
    note->title = "new";
    note->body = "text";
    note->isPinned = true;
    // Nothing told the context about the three assignments; it finds them by itself.
    EXPECT_TRUE(context.hasChanges());
    // The query answers from stored rows; the live object's change decides.
    EXPECT_TRUE(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "old")).empty());
    // In the file the title is still "old" at this point, so this match can come only from the
    // live object.
    EXPECT_EQ(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "new")).size(), 1u);
    context.save();
    EXPECT_FALSE(context.hasChanges());

    // A fresh container has no live objects from the first one, so what it returns was read from
    // the file.
    auto other = openTestStore(file);
    const auto stored =
        other->mainContext().fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::isPinned, true));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->title, "new");
    EXPECT_EQ(stored[0]->body, "text");
    // An equality with nullopt asks for notes without a body. The only note has "text", so none
    // match.
    EXPECT_EQ(other->mainContext()
                  .fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::body, std::nullopt))
                  .size(),
              0u);
}

// Three objects share the id "x": one already saved and two pending. The save keeps one row, gives
// it to the object inserted last and marks the other two deleted.
TEST_F(StoredNotes, LaterObjectWithAStoredIDReplacesTheRow) {
    auto saved = makeNote("x", "saved");
    context.insert(saved);
    context.save();

    auto pendingEarlier = makeNote("x", "pending earlier");
    auto pendingLater = makeNote("x", "pending later");
    pendingLater->isPinned = true;
    context.insert(pendingEarlier);
    context.insert(pendingLater);
    context.save();

    const auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 1u);
    // The surviving object is the one the test inserted, not a new one built from the row.
    EXPECT_EQ(notes[0].get(), pendingLater.get());
    EXPECT_TRUE(saved->modelState.isDeleted());
    EXPECT_TRUE(pendingEarlier->modelState.isDeleted());
    EXPECT_FALSE(pendingLater->modelState.isDeleted());

    auto other = openTestStore(file);
    const auto stored = other->mainContext().fetch<Note>();
    ASSERT_EQ(stored.size(), 1u);
    // Title and pin both come from the last object, so the row carries its fields and none of the
    // earlier ones.
    EXPECT_EQ(stored[0]->title, "pending later");
    EXPECT_TRUE(stored[0]->isPinned);
    EXPECT_EQ(stored[0]->body, std::nullopt);

    // The winner is tracked as that row from now on.
    pendingLater->title = "edited";
    context.save();
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Note>()[0]->title, "edited");
}

// Here no row with the id "y" exists before the save, so the clash is only between two pending
// inserts. Three inserts end as two rows, and "y" keeps its place before "z".
TEST_F(StoredNotes, LaterOfTwoNewObjectsWithOneIDTakesTheRowInTheSameSave) {
    auto earlier = makeNote("y", "earlier");
    auto later = makeNote("y", "later");
    auto other = makeNote("z", "other");
    context.insert(earlier);
    context.insert(later);
    context.insert(other);
    context.save();

    EXPECT_TRUE(earlier->modelState.isDeleted());
    EXPECT_FALSE(later->modelState.isDeleted());
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"y", "z"}));
    const auto stored = openTestStore(file)->mainContext().fetch<Note>();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->title, "later");
    EXPECT_EQ(stored[1]->title, "other");

    // A later edit must reach the row through the surviving object, which shows that the context
    // tracks it and not the earlier one.
    later->title = "edited"; // the later object is the row now
    context.save();
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Note>()[0]->title, "edited");
}

// Queues a deletion, an edit, an id change and an insert, of which only the id change can't be
// written. All four must stay out of the file together and all four must still be pending
// afterwards.
TEST_F(StoredNotes, FailedSaveWritesNothingAndKeepsEveryChangePending) {
    context.insert(makeNote("a", "A"));
    context.insert(makeNote("b", "B"));
    context.insert(makeNote("c", "C"));
    context.save();
    auto notes = context.fetch<Note>();
    context.remove(notes[0]);
    notes[1]->title = "B2";
    // Changing the id of a tracked object to one that another row holds is an error, unlike
    // inserting a new object with that id, which takes over the row.
    notes[2]->id = "b"; // collides with a stored id: the save fails
    context.insert(makeNote("d", "D"));
    int heard = 0;
    auto subscription = context.observeSaves([&](const auto&) { ++heard; });

    try {
        context.save();
        // Reached only if save returns normally; FAIL leaves the test, since the checks below make
        // sense only after a failure.
        FAIL() << "the save should fail";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.code(), PersistenceErrorCode::saveFailed);
        // The description has to carry SQLite's own message, which names the broken UNIQUE
        // constraint.
        EXPECT_NE(error.localizedDescription().find("UNIQUE"), std::string::npos)
            << error.localizedDescription();
    }
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Note>()[1]->title, "B");
    EXPECT_TRUE(context.hasChanges());
    // The context still shows the unsaved state: "a" is hidden by its deletion, the second "b" is
    // the former "c", and "d" is pending.
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"b", "b", "d"}));

    // Clearing the clash is enough. The same pending changes then go through in one save, and the
    // subscription that heard nothing before hears exactly one.
    notes[2]->id = "c2";
    context.save();
    EXPECT_EQ(heard, 1);
    // The renamed row keeps its position, so "c2" stands where "c" was.
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"b", "c2", "d"}));
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Note>()[0]->title, "B2");
}

TEST_F(StoredNotes, RollbackRestoresStoredFieldsAndDropsPendingChanges) {
    context.insert(makeNote("a", "A"));
    context.save();
    auto note = context.fetch<Note>()[0];
    note->title = "changed";
    // The note is both edited and deleted, so the rollback has two things to undo on one object.
    context.remove(note);
    auto inserted = makeNote("b", "B");
    context.insert(inserted);
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    // The fields are restored in the object the test already holds; it need not be fetched again.
    EXPECT_EQ(note->title, "A");
    EXPECT_FALSE(note->modelState.isDeleted());
    // An insert that was never saved has no stored state to return to, so the rollback detaches
    // the object.
    EXPECT_FALSE(inserted->modelState.hasContext());
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a"}));
}

// Equality fetches find tracked objects through an index of their field
// values: each step changes a title in memory in another way, and the fetch by
// title must follow it.
TEST_F(StoredNotes, EqualityFetchesFollowFieldsChangedInMemory) {
    // Captures the context by reference and runs a new fetch at each call, so its answers follow
    // every step below.
    const auto titled = [&](const std::string& title) {
        return ids(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, title)));
    };
    context.insert(makeNote("a", "stored"));
    context.save();
    ASSERT_EQ(titled("stored"), (std::vector<std::string>{"a"}));

    auto pending = makeNote("b", "first");
    context.insert(pending);
    EXPECT_EQ(titled("first"), (std::vector<std::string>{"b"}));
    pending->title = "second"; // still held: seen at once
    EXPECT_TRUE(titled("first").empty());
    EXPECT_EQ(titled("second"), (std::vector<std::string>{"b"}));

    {
        auto stored = context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "stored"));
        // The pointer goes out of scope at the closing brace. The new title exists only in memory,
        // so the context must not lose it along with the last outside holder.
        stored[0]->title = "renamed"; // changed, then let go before the next fetch
    }
    EXPECT_TRUE(titled("stored").empty());
    EXPECT_EQ(titled("renamed"), (std::vector<std::string>{"a"}));

    context.rollback(); // the stored title comes back, the pending note goes
    EXPECT_EQ(titled("stored"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(titled("renamed").empty());
    EXPECT_TRUE(titled("second").empty());

    // Insert and removal without a save in between cancel out, so the note must not be found by
    // its title.
    context.insert(pending);
    context.remove(pending);
    EXPECT_TRUE(titled("second").empty());
    auto twin = makeNote("c", "stored");
    context.insert(twin);
    // With no outside holder left, the pending object lives only as long as the context keeps it,
    // and the fetch must still find it.
    twin.reset(); // only the context holds it now
    EXPECT_EQ(titled("stored"), (std::vector<std::string>{"a", "c"}));
    context.save();
    // The same answer as before the save, although "c" is now a stored row and no longer a pending
    // insert.
    EXPECT_EQ(titled("stored"), (std::vector<std::string>{"a", "c"}));
}

// Covers a stored value, a value changed in memory, a value nobody has and a pending one in a
// single fetchEach call.
TEST_F(StoredNotes, AFetchOfEachValueAnswersAsOneEqualityFetchEach) {
    context.insert(makeNote("a", "stored"));
    context.insert(makeNote("b", "stored"));
    context.save();
    auto held = context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "b"));
    held[0]->title = "renamed"; // changed in memory before the fetches
    auto pending = makeNote("c", "new");
    context.insert(pending);

    // Returns one list per value, in the order asked. "b" was stored as "stored" but is now
    // "renamed", so it moves from the first list to the second.
    const auto found =
        context.fetchEach(&Note::title, std::vector<std::string>{"stored", "renamed", "none", "new"});
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(ids(found[0]), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(found[1]), (std::vector<std::string>{"b"}));
    // A value without a match keeps its empty list; dropping it would shift the results after it
    // to the wrong value.
    EXPECT_TRUE(found[2].empty());
    EXPECT_EQ(ids(found[3]), (std::vector<std::string>{"c"}));
    EXPECT_EQ(found[1][0].get(), held[0].get());
    // No values asked gives no lists at all.
    EXPECT_TRUE(context.fetchEach(&Note::title, std::vector<std::string>{}).empty());
}

// The in-memory index files objects by a hash of the field value; an absent
// date and the date whose bits are 2 share one, and must still be told apart.
TEST_F(StoredNotes, EqualityFetchesTellApartValuesFiledUnderOneHash) {
    double tiny = 0;
    const std::uint64_t bits = 2;
    // Copies the bit pattern instead of converting the number: Date{2} would have quite different
    // bits. The result is a tiny date, but not zero.
    std::memcpy(&tiny, &bits, sizeof tiny);
    auto absent = makeNote("absent", "");
    auto dated = makeNote("dated", "");
    dated->archivedAt = Date{tiny};
    context.insert(absent);
    context.insert(dated);
    const auto archived = [&](std::optional<Date> date) {
        return ids(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::archivedAt, date)));
    };
    // Asked once while both notes are pending and again after the save, so the two must be told
    // apart in either state.
    EXPECT_EQ(archived(std::nullopt), (std::vector<std::string>{"absent"}));
    EXPECT_EQ(archived(Date{tiny}), (std::vector<std::string>{"dated"}));
    context.save();
    EXPECT_EQ(archived(std::nullopt), (std::vector<std::string>{"absent"}));
    EXPECT_EQ(archived(Date{tiny}), (std::vector<std::string>{"dated"}));
}

// A deletion leaves the context's objects out of store order, a pending
// insert and a pending delete among them: what each descriptor matches
// comes back in store order, alike to change and to read.
TEST_F(StoredNotes, FetchesFindWhatTheirDescriptorMatchesInStoreOrder) {
    // Notes "b" and "d" get the title "y", and "a", "c" and "e" get "x".
    for (const auto* id : {"a", "b", "c", "d", "e"})
        context.insert(makeNote(id, std::string(id) == "b" || std::string(id) == "d" ? "y" : "x"));
    context.save();
    // at(0) throws if the fetch comes back empty, so a broken setup fails here instead of reading
    // past the end.
    context.remove(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "b")).at(0));
    context.save();
    context.insert(makeNote("f", "x"));
    // From here the file holds a, c, d and e, with f waiting to be inserted and d waiting to be
    // deleted. The visible notes are therefore a, c, e and f, all titled "x", and no note titled
    // "y" is left.
    context.remove(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "d")).at(0));
    const auto notC = [](const Note& note) { return note.id != "c"; };
    const struct {
        const char* name;
        FetchDescriptor<Note> descriptor;
        std::vector<std::string> expected;
    } cases[] = {
        {"every note", FetchDescriptor<Note>(), {"a", "c", "e", "f"}},
        {"a predicate alone", FetchDescriptor<Note>().where(notC), {"a", "e", "f"}},
        {"an equality", FetchDescriptor<Note>().whereEqual(&Note::title, "x"), {"a", "c", "e", "f"}},
        {"an equality of deleted notes", FetchDescriptor<Note>().whereEqual(&Note::title, "y"), {}},
        {"an equality and a predicate",
         FetchDescriptor<Note>().whereEqual(&Note::title, "x").where(notC),
         {"a", "e", "f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched = context.fetch(c.descriptor);
        // fetchToRead has to give the very same objects in the same order as fetch; the loop below
        // compares pointers. The size check comes first so that the loop can't index past the
        // shorter list.
        const auto read = context.fetchToRead(c.descriptor);
        EXPECT_EQ(ids(fetched), c.expected);
        ASSERT_EQ(read.size(), fetched.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i].get(), fetched[i].get());
    }
}

// The context reuses what it kept for an object it no longer tracks; the
// object that takes that over must not inherit anything of the first.
TEST_F(StoredNotes, AnObjectNoLongerTrackedLeavesNothingToTheNext) {
    context.insert(makeNote("a", "A"));
    context.save();
    // Held past its deletion so that the test can misuse it once the context has stopped tracking
    // it.
    auto gone = context.fetch<Note>()[0];
    context.remove(gone);
    context.save();
    // Inserted after the deletion was saved, so it can take over what was kept for the first
    // object.
    auto next = makeNote("b", "B");
    context.insert(next);
    // If the stale object still led to the reused place, this would delete "b" instead.
    context.remove(gone); // not tracked any more: nothing to do
    // An edit to an untracked object must neither count as a change nor show up in the next save.
    gone->title = "changed after its deletion";
    EXPECT_FALSE(gone->modelState.hasContext());
    EXPECT_TRUE(next->modelState.hasContext());
    EXPECT_FALSE(next->modelState.isDeleted());
    context.save();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(ids(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "B"))),
              (std::vector<std::string>{"b"}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"b"}));
}

TEST_F(StoredNotes, StoreIsInWriteAheadLogMode) {
    context.insert(makeNote("a", "A"));
    context.save();
    // SQLite keeps its log beside the database under the same name plus "-wal". It is looked for
    // while the fixture's container is open, because closing the last connection normally removes
    // it.
    EXPECT_TRUE(std::filesystem::exists(file.string() + "-wal"));
}

// Another connection writes while this context's fetches hold their read: it
// is not kept waiting, and its rows show from the main actor's next turn on,
// or after this context's next save, which starts from the file as it is.
TEST_F(StoredNotes, FetchesOfOneMainActorTurnReadOneStateOfTheFile) {
    // Opens its own container on the file, saves one note and lets the container go, like a second
    // program at work.
    const auto writeElsewhere = [&](const std::string& id) {
        auto other = openTestStore(file);
        other->mainContext().insert(makeNote(id, id));
        other->mainContext().save();
    };
    auto& actor = platform::MainActor::shared();
    context.insert(makeNote("a", "A"));
    context.save();
    // Ends the current turn, so the fetch below starts a new read and not one left over from the
    // save.
    actor.runUntilIdle();
    ASSERT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a"}));

    writeElsewhere("b");
    // The row "b" is already in the file, but this turn's read began before it was written.
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a"}));
    actor.runUntilIdle();
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a", "b"}));

    writeElsewhere("c");
    context.insert(makeNote("d", "D"));
    context.save();
    // No turn has ended since "c" was written; the save alone makes it visible. "c" comes before
    // "d" because it was written first.
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));

    container.reset(); // with its read still open: the turn's end finds nothing to end
    actor.runUntilIdle();
}

TEST(ModelContextTest, TextsWithQuotesNulsAndSqlComeBackUnchanged) {
    // The texts with NULs are given an explicit length, since a string built from a plain literal
    // would stop at the first NUL: "nul", the NUL and "inside" make 3 + 1 + 6 = 10 bytes.
    const std::string texts[] = {
        "it's \"quoted\"",
        std::string("nul\0inside", 10),
        std::string("\0", 1),
        "'); DROP TABLE \"Note\"; --",
        "Robert'); DELETE FROM Note WHERE ('1'='1",
        "",
        "Grüße 🎉 \\ %_",
    };
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    int index = 0;
    for (const auto& text : texts) {
        // The id is the text followed by its position, so the id column carries the difficult
        // characters too. The empty text, at position 5, gets the id "5".
        auto note = makeNote(text + std::to_string(index++), text);
        note->body = text;
        context.insert(note);
    }
    context.save();
    // Starts again from 0 so that the second loop builds the same ids as the first.
    index = 0;
    for (const auto& text : texts) {
        const auto found = context.fetch<Note>(
            FetchDescriptor<Note>().whereEqual(&Note::id, text + std::to_string(index++)));
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0]->title, text);
        EXPECT_EQ(found[0]->body, text);
    }
    // The total shows that no note was merged with another and that no embedded SQL removed any.
    EXPECT_EQ(context.fetch<Note>().size(), std::size(texts));
}

TEST(ModelContextTest, TextsSurviveTheFileAcrossReopening) {
    TemporaryDirectory directory;
    // The literal has 23 characters, and the 24th byte is its closing NUL. The text thus holds one
    // NUL in the middle and one at the end, and both must survive.
    const std::string text("a\0'b\"; DROP TABLE Note;", 24);
    {
        // Lives only inside this block, so the store is closed before the file is opened again.
        auto container = openTestStore(directory / "s.store");
        container->mainContext().insert(makeNote(text, text));
        container->mainContext().save();
    }
    auto container = openTestStore(directory / "s.store");
    const auto found =
        container->mainContext().fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, text));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->id, text);
}

TEST(ModelContextTest, SortsAreStableOverStoreOrderAndAbsentValuesComeFirst) {
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    struct Row {
        const char* id;
        double created;
        std::optional<double> archived;
    } rows[] = {{"n1", 5, 3}, {"n2", 1, std::nullopt}, {"n3", 5, 1}, {"n4", 1, 2}, {"n5", 5, std::nullopt}};
    // The save after n3 leaves n1 to n3 as stored rows, with n4 and n5 pending. Sorting therefore
    // has to merge both kinds.
    for (const auto& row : rows) {
        auto note = makeNote(row.id, row.id, row.created);
        if (row.archived)
            note->archivedAt = Date{*row.archived};
        context.insert(note);
        if (std::string(row.id) == "n3")
            context.save(); // stored rows come before pending inserts
    }
    // Ties keep store order even when the key is reversed: created 5 gives n1, n3, n5 and then
    // created 1 gives n2, n4. Absent dates come first going up and last when reversed, so with two
    // keys n4 (archived 2) stands before n2 (none). The limit cuts after sorting: ids downwards
    // give n5, n4.
    struct Case {
        const char* name;
        FetchDescriptor<Note> descriptor;
        std::vector<std::string> expected;
    } cases[] = {
        {"store order", FetchDescriptor<Note>(), {"n1", "n2", "n3", "n4", "n5"}},
        {"by created, ties in store order",
         FetchDescriptor<Note>().sortBy(&Note::createdAt),
         {"n2", "n4", "n1", "n3", "n5"}},
        {"by created reversed",
         FetchDescriptor<Note>().sortBy(&Note::createdAt, SortOrder::reverse),
         {"n1", "n3", "n5", "n2", "n4"}},
        {"by archived, absent first",
         FetchDescriptor<Note>().sortBy(&Note::archivedAt),
         {"n2", "n5", "n3", "n4", "n1"}},
        {"two keys",
         FetchDescriptor<Note>().sortBy(&Note::createdAt).sortBy(&Note::archivedAt, SortOrder::reverse),
         {"n4", "n2", "n1", "n3", "n5"}},
        {"equality and predicate",
         FetchDescriptor<Note>().whereEqual(&Note::createdAt, Date{5}).where([](const Note& n) {
             // Narrows the notes that passed the equality: n1, n3 and n5 were created at 5, and n5
             // drops out for want of an archive date.
             return n.archivedAt.has_value();
         }),
         {"n1", "n3"}},
        {"limit after sort",
         FetchDescriptor<Note>().sortBy(&Note::id, SortOrder::reverse).limit(2),
         {"n5", "n4"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(context.fetch<Note>(c.descriptor)), c.expected) << c.name;
}

TEST(ModelContextTest, ObserversHearTheChangedTypesAfterEachSave) {
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    // Gets one set of entity names per save that is heard, so both the number of calls and their
    // content can be compared.
    std::vector<std::set<std::string>> heard;
    auto subscription =
        context.observeSaves([&](const std::set<std::string>& types) { heard.push_back(types); });
    context.insert(makeNote("a", "A"));
    context.insert(std::make_shared<Tag>(Tag{.id = "t", .name = "T"}));
    context.save();
    context.save(); // nothing to write: nothing to hear
    context.fetch<Tag>()[0]->name = "T2";
    context.save();
    context.remove(context.fetch<Note>()[0]);
    context.save();
    // The note "b" saved after this must leave no fourth entry in the list.
    subscription.cancel();
    context.insert(makeNote("b", "B"));
    context.save();
    // One save touching two types gives one call with both names. An edit and a deletion each name
    // just the type they touched.
    EXPECT_EQ(heard, (std::vector<std::set<std::string>>{{"Note", "Tag"}, {"Tag"}, {"Note"}}));
}

TEST(ModelContextTest, ObjectsOutliveTheirContainerAndRefuseAnotherContext) {
    std::shared_ptr<Note> note = makeNote("a", "A");
    auto first = openMemoryStore();
    // The note is not saved, but being inserted already ties it to the first context, which is why
    // the second refuses it.
    first->mainContext().insert(note);
    auto second = openMemoryStore();
    EXPECT_THROW(second->mainContext().insert(note), PersistenceError);
    first.reset();
    EXPECT_FALSE(note->modelState.hasContext());
    EXPECT_EQ(note->title, "A");
    // Works now because the end of the first container released the note.
    second->mainContext().insert(note);
    second->mainContext().save();
    EXPECT_EQ(second->mainContext().fetch<Note>().size(), 1u);
}

TEST(ModelContextTest, CopyOfAStoredObjectIsANewDetachedObject) {
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    context.insert(makeNote("a", "A"));
    context.save();
    auto stored = context.fetch<Note>()[0];
    auto copy = std::make_shared<Note>(*stored);
    EXPECT_FALSE(copy->modelState.hasContext());
    // Without a new id the copy would take over the row of the object it was copied from, and one
    // note would be left instead of two.
    copy->id = "b";
    context.insert(copy);
    context.save();
    EXPECT_EQ(ids(context.fetch<Note>()), (std::vector<std::string>{"a", "b"}));
}

// A holder of detached objects may skip reading them while their count of
// inserts stands, so it must move at every insert that tracks one of them,
// in any context, and at nothing else.
TEST(ModelContextTest, AnObjectsInsertCountMovesAtEachInsertThatTracksIt) {
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    auto other = openMemoryStore();
    // Shared with the object's state through the pointer, so the test can read the number while
    // inserts move it.
    const auto count = std::make_shared<ModelState::InsertCount>(0);
    const auto counted = makeNote("a", "A");
    counted->modelState.countInserts(count);

    context.insert(makeNote("b", "B"));
    // The copy has the same id but does not take the counter along, so inserting it leaves the
    // count at 0.
    context.insert(std::make_shared<Note>(*counted)); // a copy counts nowhere
    context.save();
    EXPECT_EQ(count->load(), 0u);

    context.insert(counted);
    EXPECT_EQ(count->load(), 1u);
    context.insert(counted); // already tracked
    // A refused insert tracks nothing and must not move the count either.
    EXPECT_THROW(other->mainContext().insert(counted), PersistenceError);
    context.save();
    EXPECT_EQ(count->load(), 1u);

    context.remove(counted);
    context.save();
    other->mainContext().insert(counted); // untracked by its deletion, taken up again elsewhere
    // The two counted inserts were made in different contexts, so the count belongs to the object
    // and not to a context.
    EXPECT_EQ(count->load(), 2u);
}

// Two in-memory stores open at the same time must not end up on one shared database.
TEST(ModelContextTest, InMemoryStoresAreSeparate) {
    auto first = openMemoryStore();
    auto second = openMemoryStore();
    first->mainContext().insert(makeNote("a", "A"));
    first->mainContext().save();
    EXPECT_TRUE(second->mainContext().fetch<Note>().empty());
}

TEST(ModelContextTest, DatesComeBackExactlyAndNaNIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // Covers zero, a negative fraction, a very small value, more digits than a double can hold,
    // the far ends and both infinities.
    const Date dates[] = {Date{0},
                          Date{-978307200.25},
                          Date{1e-9},
                          Date{123456789.123456789},
                          Date::distantPast(),
                          Date::distantFuture(),
                          Date{inf},
                          Date{-inf}};
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    int index = 0;
    for (const Date date : dates) {
        auto note = makeNote("n" + std::to_string(index++), "", date.secondsSinceReferenceDate);
        note->archivedAt = date;
        context.insert(note);
    }
    context.save();
    index = 0;
    for (const Date date : dates) {
        // An equality on the date finds the row only if the stored number is exactly the one asked
        // for; any rounding on the way would give no match.
        const auto found = context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::createdAt, date));
        ASSERT_EQ(found.size(), 1u) << platform::iso8601Text(date);
        EXPECT_EQ(found[0]->id, "n" + std::to_string(index++));
        EXPECT_EQ(found[0]->archivedAt, date);
    }
    auto bad = makeNote("nan", "", std::numeric_limits<double>::quiet_NaN());
    // The insert accepts the date; it is the save that refuses it. The note stays pending
    // afterwards, so it can be corrected and saved again.
    context.insert(bad);
    EXPECT_THROW(context.save(), PersistenceError);
    bad->createdAt = Date{1};
    // SQLite turns a bound NaN into NULL, which in this optional field would read back as no date
    // at all.
    bad->archivedAt = Date{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(context.save(), PersistenceError); // never silently stored as absent
    bad->archivedAt.reset();
    // With both dates valid the same object is saved; an exception here would fail the test.
    context.save();
}

TEST(ModelContextTest, TextSortsUseCanonicalOrder) {
    auto container = openMemoryStore();
    auto& context = container->mainContext();
    context.insert(makeNote("decomposed", "e\xCC\x81")); // e + combining acute: canonically é
    context.insert(makeNote("z", "z"));
    context.insert(makeNote("composed", "\xC3\xA9"));
    context.insert(makeNote("a", "a"));
    // By plain bytes the decomposed text would sort before "z", since it starts with "e". In
    // canonical order both spellings are the same é and follow "z", and as equals they keep the
    // order in which they were inserted.
    EXPECT_EQ(ids(context.fetch<Note>(FetchDescriptor<Note>().sortBy(&Note::title))),
              (std::vector<std::string>{"a", "z", "decomposed", "composed"}));
}
