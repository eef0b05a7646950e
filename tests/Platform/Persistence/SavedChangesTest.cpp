#include "Platform/Foundation/MainActor.h"
#include "TestModels.h"

#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using platform::Date;
using namespace platform::persistence;

namespace {

auto fieldsOf(const Note& note) {
    return std::tie(note.id, note.title, note.body, note.createdAt, note.archivedAt, note.isPinned);
}

// A stored note whose texts are too long to sit inside the string object, so
// an edit in place keeps the text's buffer and length.
std::shared_ptr<Note> storedNote() {
    auto note = makeNote("note-with-a-long-identifier-0001", "a title longer than a short string", 1);
    note->body = "a body longer than a short string, too";
    return note;
}

class SavedChanges : public ::testing::Test, protected NoteStoreFile {
protected:
    SavedChanges() {
        context.insert(storedNote());
        context.insert(std::make_shared<Tag>(Tag{.id = "t", .name = "tag"}));
        context.save();
    }

    // The note as the file holds it, read through a second container.
    Note storedCopy() {
        const auto notes = openTestStore(file)->mainContext().fetch<Note>();
        EXPECT_EQ(notes.size(), 1u);
        return notes.empty() ? Note{} : *notes[0];
    }

    void expectSaved(const Note& live, const std::string& step) {
        EXPECT_TRUE(context.hasChanges()) << step;
        context.save();
        EXPECT_FALSE(context.hasChanges()) << step;
        const Note stored = storedCopy();
        EXPECT_EQ(fieldsOf(stored), fieldsOf(live)) << step;
    }
};

} // namespace

// Each change to one field of a fetched note, then a second change to the same
// field after that save: both are written, whatever kind of field it is.
TEST_F(SavedChanges, EveryKindOfFieldChangeIsWrittenAndSoIsTheNextOne) {
    struct Case {
        const char* name;
        std::function<void(Note&)> change;
    };
    const Case cases[] = {
        {"unique text", [](Note& n) { n.id += "-renamed"; }},
        {"text of the same length",
         [](Note& n) { n.title = std::string(n.title.size(), n.title[0] == 'x' ? 'y' : 'x'); }},
        {"text edited in place", [](Note& n) { n.title[3] ^= 1; }},
        {"optional text edited in place", [](Note& n) { (*n.body)[0] ^= 1; }},
        {"optional text cleared, then set",
         [](Note& n) { n.body = n.body ? std::nullopt : std::optional<std::string>("b"); }},
        {"date", [](Note& n) { n.createdAt.secondsSinceReferenceDate += 0.5; }},
        {"optional date set, then cleared",
         [](Note& n) { n.archivedAt = n.archivedAt ? std::nullopt : std::optional(Date{2}); }},
        {"Boolean", [](Note& n) { n.isPinned = !n.isPinned; }},
    };
    for (const auto& c : cases) {
        const auto note = context.fetch<Note>()[0];
        c.change(*note);
        expectSaved(*note, std::string(c.name) + ", first change");
        c.change(*note);
        expectSaved(*note, std::string(c.name) + ", after a save");
        *note = *storedNote(); // back to the start for the next case
        context.save();
    }
}

TEST_F(SavedChanges, ChangesThroughEveryPathToTheObjectAreWritten) {
    Note* bare = nullptr;
    {
        const auto all = context.fetch<Note>();
        const auto byTitle =
            context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, all[0]->title));
        ASSERT_EQ(byTitle.size(), 1u);
        ASSERT_EQ(byTitle[0].get(), all[0].get());
        byTitle[0]->title = "through the second fetch";
        expectSaved(*all[0], "an object fetched twice");
        bare = all[0].get();
    }
    // Only the context owns the note now, and the change comes with one to another type.
    context.fetch<Tag>()[0]->name = "renamed tag";
    bare->isPinned = true;
    expectSaved(*bare, "through a bare pointer before the next save");
    EXPECT_EQ(openTestStore(file)->mainContext().fetch<Tag>()[0]->name, "renamed tag");

    // Saved while shared, an object is compared again at the next save and rolled back with the others.
    const auto held = context.fetch<Note>()[0];
    context.save();
    held->title = "rolled back";
    EXPECT_TRUE(context.hasChanges());
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(held->title, "through the second fetch");
    int heard = 0;
    auto subscription = context.observeSaves([&](const auto&) { ++heard; });
    context.save();
    EXPECT_EQ(heard, 0);
}

// An object stays compared at each save for as long as anyone outside the
// context holds it: an insert's own pointer, and a fetch's once it is let go
// and fetched again.
TEST_F(SavedChanges, ObjectsHeldAcrossSavesAreComparedAtEachOne) {
    const auto inserted = makeNote("inserted", "as inserted");
    context.insert(inserted);
    context.save();
    inserted->title = "changed after its insert was saved";
    EXPECT_TRUE(context.hasChanges());
    context.save();

    context.fetch<Note>();
    context.save(); // nobody holds the fetched notes now
    const auto again = context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "inserted"));
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].get(), inserted.get());
    again[0]->isPinned = true;
    context.save();
    const auto stored = openTestStore(file)->mainContext().fetch<Note>(
        FetchDescriptor<Note>().whereEqual(&Note::id, "inserted"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->title, "changed after its insert was saved");
    EXPECT_TRUE(stored[0]->isPinned);
}

// Once every row of a type is tracked, fetches answer from the tracked
// objects; what another connection commits still shows, by equality too.
TEST_F(SavedChanges, FetchesAfterEveryRowIsTrackedStillSeeOtherWritersAndOwnSaves) {
    auto& actor = platform::MainActor::shared();
    const auto byID = [&](const std::string& id) {
        return context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, id)).size();
    };
    ASSERT_EQ(context.fetch<Note>().size(), 1u);
    {
        auto other = openTestStore(file);
        other->mainContext().insert(makeNote("elsewhere", "E"));
        other->mainContext().save();
    }
    actor.runUntilIdle();
    EXPECT_EQ(byID("elsewhere"), 1u);
    EXPECT_EQ(context.fetch<Note>().size(), 2u);

    context.insert(makeNote("own", "O"));
    context.remove(context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, "elsewhere"))[0]);
    auto replacement = makeNote(storedNote()->id, "replaces the first row");
    context.insert(replacement);
    context.save();
    actor.runUntilIdle();
    EXPECT_EQ(byID("elsewhere"), 0u);
    EXPECT_EQ(byID("own"), 1u);
    const auto notes = context.fetch<Note>();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].get(), replacement.get());
}

// Objects handed out to read are the live ones: they show every change, and
// holding them keeps no change made through an object handed out to write,
// before or while they are held, from being saved, found or rolled back.
TEST_F(SavedChanges, ObjectsHandedOutToReadLeaveEveryChangeThroughOthersSaved) {
    const Note* original = nullptr;
    {
        const auto written = context.fetch<Note>();
        written[0]->title = "changed before the read";
        const auto read = context.fetchToRead<Note>();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].get(), written[0].get());
        expectSaved(*written[0], "changed, then handed out to read");
        original = written[0].get();
    }
    const auto read =
        context.fetchToRead<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, storedNote()->id));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].get(), original);
    EXPECT_FALSE(context.hasChanges());
    {
        const auto written = context.fetch<Note>();
        written[0]->title = "changed while read";
        EXPECT_EQ(read[0]->title, "changed while read");
        expectSaved(*read[0], "changed while held to read");
    }
    // The writer let go at the last save, the reader did not: a later writer's change is still found.
    context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::id, storedNote()->id))[0]->isPinned = true;
    expectSaved(*read[0], "changed by a later writer let go at once");
    context.fetch<Note>()[0]->title = "found by its new title";
    EXPECT_EQ(
        context.fetchToRead<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "found by its new title"))
            .size(),
        1u);
    EXPECT_TRUE(
        context.fetch<Note>(FetchDescriptor<Note>().whereEqual(&Note::title, "changed while read")).empty());
    context.rollback();
    EXPECT_EQ(read[0]->title, "changed while read");
    EXPECT_FALSE(context.hasChanges());
}
