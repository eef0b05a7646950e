/*
 * Checks what a context can tell about its writes since a mark: the row states it saved, and the
 * objects it stopped tracking. A test takes a mark, makes changes, saves or rolls back, and asks
 * again with that mark. An empty list means that nothing happened, while no list at all means that
 * the context cannot tell, as for a mark of another type or context, after another writer, or when
 * too much has happened since.
 */
#include "Platform/Foundation/MainActor.h"
#include "TestModels.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform::persistence;

namespace {

// Each written row state as "id:title", a deletion's or insert's missing side left out.
std::vector<std::string> states(const std::optional<std::vector<Note>>& rows) {
    // value() throws when the history cannot tell, so a missing answer fails the test instead of
    // passing for an empty one.
    std::vector<std::string> texts;
    for (const auto& row : rows.value())
        texts.push_back(row.id + ":" + row.title);
    return texts;
}

class WriteHistory : public ::testing::Test, protected NoteStoreFile {};

} // namespace

TEST_F(WriteHistory, SavedInsertsUpdatesReplacementsAndDeletionsShowBeforeAndAfter) {
    context.insert(makeNote("kept", "K"));
    context.insert(makeNote("edited", "E1"));
    context.insert(makeNote("gone", "G"));
    context.insert(makeNote("replaced", "R1"));
    context.save();
    const auto mark = context.writeMark<Note>();
    EXPECT_TRUE(states(context.rowsWrittenSince<Note>(mark)).empty());

    // The notes come back in the order they were inserted, so notes[1] is "edited" and notes[2] is
    // "gone".
    auto notes = context.fetch<Note>();
    notes[1]->title = "E2";
    context.remove(notes[2]);
    context.insert(makeNote("replaced", "R2"));
    context.insert(makeNote("new", "N"));
    notes[0]->title = "K"; // written back unchanged: no write
    EXPECT_TRUE(states(context.rowsWrittenSince<Note>(mark)).empty()) << "nothing saved yet";
    context.save();
    // The deletion comes first though it was not the first change made. An update or a replacement
    // gives its old state and then its new one, while a deletion and an insert give one each.
    EXPECT_EQ(states(context.rowsWrittenSince<Note>(mark)),
              (std::vector<std::string>{"gone:G", "edited:E1", "edited:E2", "replaced:R1", "replaced:R2",
                                        "new:N"}));
    const auto later = context.writeMark<Note>();
    EXPECT_TRUE(states(context.rowsWrittenSince<Note>(later)).empty());
    EXPECT_TRUE(context.rowsWrittenSince<Tag>(context.writeMark<Tag>())->empty());
    EXPECT_FALSE(context.rowsWrittenSince<Tag>(later)) << "another type's mark";
}

TEST_F(WriteHistory, CannotTellAfterAnotherWriterTheOldestStatesDroppedOrForAnotherContext) {
    const auto mark = context.writeMark<Note>();
    {
        auto other = openTestStore(file);
        other->mainContext().insert(makeNote("elsewhere", "E"));
        other->mainContext().save();
        EXPECT_FALSE(other->mainContext().rowsWrittenSince<Note>(mark)) << "another context's mark";
    }
    // Lets the context take notice of the other container's commit, after which the earlier mark
    // has no answer.
    platform::MainActor::shared().runUntilIdle();
    EXPECT_FALSE(context.rowsWrittenSince<Note>(mark));

    // A new mark, taken after the foreign write, so that only the number of states can spoil it.
    // The inserts give 2100 states, and updating those notes and "elsewhere" gives 2 × 2101 more,
    // 6302 in all.
    const auto beforeMany = context.writeMark<Note>();
    for (int i = 0; i < 2100; ++i) // two states each: more than the history keeps
        context.insert(makeNote("n" + std::to_string(i), "T"));
    context.save();
    for (const auto& note : context.fetch<Note>())
        note->title = "U";
    context.save();
    EXPECT_FALSE(context.rowsWrittenSince<Note>(beforeMany));
    // Dropping old states does not disable the history: one update after a new mark gives its two
    // states again.
    const auto recent = context.writeMark<Note>();
    context.fetch<Note>().front()->title = "V";
    context.save();
    EXPECT_EQ(context.rowsWrittenSince<Note>(recent)->size(), 2u);
}

TEST_F(WriteHistory, TheObjectsUntrackedSinceAMarkAreThoseDeletedReplacedOrDroppedUnsaved) {
    for (const char* id : {"kept", "gone", "replaced"})
        context.insert(makeNote(id, "T"));
    context.save();
    // Holding the notes keeps their memory from being reused, so each address compared below
    // stands for one object.
    const auto notes = context.fetch<Note>();
    const auto mark = context.writeMark<Note>();
    EXPECT_TRUE(context.objectsUntrackedSince<Note>(mark)->empty());

    context.remove(notes[1]);
    // The same id as notes[2], so saving this note replaces that object, which is then no longer
    // tracked.
    context.insert(makeNote("replaced", "R"));
    const auto removedUnsaved = makeNote("removed", "T");
    context.insert(removedUnsaved);
    context.remove(removedUnsaved);
    context.save();
    const auto rolledBack = makeNote("rolled back", "T");
    context.insert(rolledBack);
    context.rollback();
    // The answer is expected in address order, so the list is sorted the same way. std::less gives
    // pointers to unrelated objects a total order, which a bare < does not promise.
    std::vector<const void*> expected{notes[1].get(), notes[2].get(), removedUnsaved.get(), rolledBack.get()};
    std::sort(expected.begin(), expected.end(), std::less<>());
    EXPECT_EQ(context.objectsUntrackedSince<Note>(mark), expected);
    EXPECT_FALSE(context.objectsUntrackedSince<Tag>(mark)) << "another type's mark";
    EXPECT_TRUE(context.objectsUntrackedSince<Note>(context.writeMark<Note>())->empty());

    const auto beforeMany = context.writeMark<Note>();
    // Keeps all 5000 notes alive through the rollback, so that no two of them share an address.
    std::vector<std::shared_ptr<Note>> many;
    for (int i = 0; i < 5000; ++i) { // more than the history keeps
        many.push_back(makeNote("n" + std::to_string(i), "T"));
        context.insert(many.back());
    }
    context.rollback();
    EXPECT_FALSE(context.objectsUntrackedSince<Note>(beforeMany));
    EXPECT_FALSE(openTestStore(file)->mainContext().objectsUntrackedSince<Note>(mark)) << "another context";
}
