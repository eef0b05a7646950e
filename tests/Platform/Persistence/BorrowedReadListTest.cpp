#include "Platform/Foundation/MainActor.h"
#include "TestModels.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform::persistence;

namespace {

template <class List> std::vector<const Note*> objectsOf(const List& list) {
    std::vector<const Note*> objects;
    for (const auto& note : list)
        objects.push_back(note.get());
    return objects;
}

std::shared_ptr<Note> noteWithID(ModelContext& context, const std::string& id) {
    return context.fetch(FetchDescriptor<Note>().whereEqual(&Note::id, id)).at(0);
}

// Five notes saved, titled x but for b and d.
void seed(ModelContext& context) {
    for (const auto* id : {"a", "b", "c", "d", "e"})
        context.insert(makeNote(id, std::string(id) == "b" || std::string(id) == "d" ? "y" : "x"));
    context.save();
}

// What a borrow hands out after each sequence of changes is what a fetch
// made afresh finds, the same objects in the same order, whether the kept
// list was edited, kept as it was or made again.
TEST(BorrowedReadList, IsWhatAFreshFetchFinds) {
    const struct {
        const char* name;
        std::function<void(ModelContext&, const std::filesystem::path&)> change;
    } cases[] = {
        {"nothing", [](ModelContext&, const auto&) {}},
        {"an insert saved",
         [](ModelContext& context, const auto&) {
             context.insert(makeNote("f", "x"));
             context.save();
         }},
        {"deletions saved",
         [](ModelContext& context, const auto&) {
             context.remove(noteWithID(context, "a"));
             context.remove(noteWithID(context, "c"));
             context.save();
         }},
        {"the last row deleted and its row id taken again",
         [](ModelContext& context, const auto&) {
             context.remove(noteWithID(context, "e"));
             context.insert(makeNote("g", "x"));
             context.save();
             context.remove(noteWithID(context, "g"));
             context.save();
             context.insert(makeNote("h", "x"));
             context.save();
         }},
        {"deletions among and at the end, and inserts taking their row ids, in one save",
         [](ModelContext& context, const auto&) {
             for (const auto* id : {"b", "d", "e"})
                 context.remove(noteWithID(context, id));
             context.insert(makeNote("f", "x"));
             context.insert(makeNote("g", "y"));
             context.save();
         }},
        {"an insert and a delete pending",
         [](ModelContext& context, const auto&) {
             context.insert(makeNote("f", "x"));
             context.remove(noteWithID(context, "b"));
         }},
        {"a pending delete rolled back",
         [](ModelContext& context, const auto&) {
             context.remove(noteWithID(context, "a"));
             context.rollback();
         }},
        {"an insert that replaces a stored row",
         [](ModelContext& context, const auto&) {
             context.insert(makeNote("c", "x"));
             context.save();
         }},
        {"two inserts of one id in one save",
         [](ModelContext& context, const auto&) {
             context.insert(makeNote("f", "y"));
             context.insert(makeNote("f", "x"));
             context.save();
         }},
        {"titles changed through objects let go unsaved",
         [](ModelContext& context, const auto&) {
             noteWithID(context, "a")->title = "y";
             noteWithID(context, "b")->title = "x";
         }},
        {"a title changed through an object still held",
         [held = std::shared_ptr<Note>()](ModelContext& context, const auto&) mutable {
             held = noteWithID(context, "d");
             held->title = "x";
         }},
        {"a title changed and saved, then rolled back after another change",
         [](ModelContext& context, const auto&) {
             noteWithID(context, "c")->title = "y";
             context.save();
             auto e = noteWithID(context, "e");
             e->title = "y";
             context.rollback();
         }},
        {"a row another connection wrote",
         [](ModelContext&, const std::filesystem::path& file) {
             auto other = openTestStore(file);
             other->mainContext().insert(makeNote("z", "x"));
             other->mainContext().save();
             platform::MainActor::shared().runUntilIdle(); // the turn's read ends, so the row shows
         }},
    };
    const FetchDescriptor<Note> descriptors[] = {FetchDescriptor<Note>(),
                                                 FetchDescriptor<Note>().whereEqual(&Note::title, "x")};
    for (const auto& c : cases)
        for (const auto& descriptor : descriptors) {
            SCOPED_TRACE(std::string(c.name) + (descriptor.equalities().empty() ? "" : ", of one title"));
            NoteStoreFile fresh;
            seed(fresh.context);
            // Borrowed once before, so a list is kept; let go, so a save may edit it.
            EXPECT_EQ(objectsOf(*fresh.context.borrowToRead(descriptor)),
                      objectsOf(fresh.context.fetchToRead(descriptor)));
            c.change(fresh.context, fresh.file);
            const auto borrowed = fresh.context.borrowToRead(descriptor);
            EXPECT_EQ(objectsOf(*borrowed), objectsOf(fresh.context.fetchToRead(descriptor)));
            EXPECT_EQ(objectsOf(*fresh.context.borrowToRead(descriptor)), objectsOf(*borrowed));
        }
}

// While nothing changed, the borrow is the very list it handed out before;
// a list still borrowed when a save inserts stays as it was for its holder.
TEST(BorrowedReadList, IsHandedOutUnchangedAndNeverEditedUnderItsHolder) {
    NoteStoreFile store;
    ModelContext& context = store.context;
    seed(context);
    const auto first = context.borrowToRead<Note>();
    EXPECT_EQ(context.borrowToRead<Note>().get(), first.get());
    const auto before = objectsOf(*first);
    context.insert(makeNote("f", "x"));
    context.save();
    EXPECT_EQ(objectsOf(*first), before);
    const auto after = context.borrowToRead<Note>();
    EXPECT_EQ(objectsOf(*after), objectsOf(context.fetchToRead<Note>()));
    EXPECT_EQ(after->size(), before.size() + 1);
}

// The list's hold on every object is the context's own: an object handed
// out to change and let go is compared by the next save and no later one,
// as when nothing is borrowed, so saves cost what was handed out.
TEST(BorrowedReadList, DoesNotMakeItsObjectsLookHeld) {
    for (const bool borrowed : {false, true}) {
        SCOPED_TRACE(borrowed ? "borrowed" : "not borrowed");
        NoteStoreFile fresh;
        fresh.context.insert(makeNote("a", "x"));
        fresh.context.save();
        const auto list = borrowed ? fresh.context.borrowToRead<Note>() : nullptr;
        Note* note = noteWithID(fresh.context, "a").get();
        note->title = "changed while handed out";
        EXPECT_TRUE(fresh.context.hasChanges());
        fresh.context.save();
        note->title = "changed through a bare pointer once let go";
        EXPECT_FALSE(fresh.context.hasChanges());
    }
}

} // namespace
