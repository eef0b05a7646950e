/*
 * Checks that a date field kept in groups, as rows of a table of its own that notes point at,
 * behaves like the same field kept in each note's row. The first test runs every case's steps on
 * two stores side by side and compares their contents after each step, both through the live
 * context and through a freshly opened container. The other tests watch which note rows a setting
 * updates, and open a store written with values in its rows under the grouped schema. The helpers
 * read notes by id, pass the objects to saveSetting and turn a store into lines of text that
 * compare easily.
 */
#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Sqlite/Connection.h"
#include "Platform/Sqlite/StatementUse.h"
#include "TestModels.h"

#include <functional>
#include <gtest/gtest.h>

using platform::Date;
using namespace platform::persistence;

namespace {

constexpr std::size_t noteCount = 12;

// The reference schema: the same entities and version as testSchema(), with no field grouped.
std::shared_ptr<const Schema> valuesInRows() {
    return std::make_shared<const Schema>(testSchema()->ungrouped());
}

std::string idAt(std::size_t i) {
    return "n" + std::to_string(i);
}

// Takes positions, not ids: idsBut({3, 7}) gives the ten ids from n0 to n11 without n3 and n7, and
// idsBut({}) gives all twelve.
std::vector<std::string> idsBut(const std::set<std::size_t>& leftOut) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < noteCount; ++i)
        if (!leftOut.contains(i))
            ids.push_back(idAt(i));
    return ids;
}

// A missing date becomes "-", so it can't be mistaken for a date of zero seconds, which reads
// "0.000000".
std::string text(const std::optional<Date>& date) {
    return date ? std::to_string(date->secondsSinceReferenceDate) : "-";
}

// Every field of every row, in store order, then what an equality fetch of each value finds.
std::vector<std::string> everything(ModelContext& context) {
    std::vector<std::string> found;
    for (const auto& note : context.fetchToRead<Note>())
        found.push_back(note->id + " " + note->title + " " + note->body.value_or("-") + " " +
                        text(note->createdAt) + " " + text(note->archivedAt) +
                        (note->isPinned ? " pinned" : ""));
    // Dates that some cases use besides these, such as 150, 160 and 500, show in the row lines
    // above but get no equality fetch of their own.
    for (const std::optional<Date> value : {std::optional<Date>(), std::optional(Date{100}),
                                            std::optional(Date{200}), std::optional(Date{300})}) {
        // The line is added even when nothing matches, so "200.000000:" records that the fetch
        // found no note.
        std::string ids = text(value) + ":";
        for (const auto& note :
             context.fetchToRead(FetchDescriptor<Note>().whereEqual(&Note::archivedAt, value)))
            ids += " " + note->id;
        found.push_back(ids);
    }
    return found;
}

// Reads through a connection of its own, so it sees what is committed in the file and not a
// context's unsaved changes. The query must give one row, whose first column is returned.
std::int64_t count(const std::filesystem::path& file, const std::string& sql) {
    platform::sqlite::Connection connection(file.string());
    platform::sqlite::StatementUse statement(connection.prepared(sql));
    statement->step();
    return statement->integer(0);
}

// The objects a read of each id finds.
std::vector<const Note*> stored(ModelContext& context, const std::vector<std::string>& ids) {
    // These notes only carry the ids to look up. An id with no stored row arrives as null and is
    // skipped, so the result can be shorter than the list: once n4 is deleted, asking for all
    // twelve gives eleven objects.
    std::vector<std::shared_ptr<Note>> holders;
    for (const auto& id : ids)
        holders.push_back(makeNote(id, "not stored"));
    std::vector<const Note*> objects;
    context.readEach(&Note::id, holders, [&](std::size_t, const Note* note) {
        if (note)
            objects.push_back(note);
    });
    return objects;
}

// Reads and sets in one go. Cases that need something to happen between the two call stored and
// saveSetting themselves.
void set(ModelContext& context, std::optional<Date> value, const std::vector<std::string>& ids) {
    context.saveSetting(&Note::archivedAt, value, stored(context, ids));
}

// The id must be stored, because front() on an empty result is undefined. The object comes from
// fetch, so a change made through it is written by the next save.
std::shared_ptr<Note> byID(ModelContext& context, const std::string& id) {
    return context.fetch(FetchDescriptor<Note>().whereEqual(&Note::id, id)).front();
}

// One store, grouped or keeping every value in its row.
struct Side {
    // Built from the path and the schema alone. The container's initializer uses both, and the
    // context refers into the container, so the order of the members matters.
    std::filesystem::path file;
    std::shared_ptr<const Schema> schema;
    std::unique_ptr<ModelContainer> container = openTestStore(file, schema);
    ModelContext& context = container->mainContext();
    // Keeps fetched notes alive from one step to the next, with whatever unsaved changes a step
    // made to them.
    std::vector<std::shared_ptr<Note>> held;
};

// Refuses every write of the file's tables while it lives.
struct Refusal {
    platform::sqlite::Connection connection;
    std::vector<std::string> triggers;

    explicit Refusal(const std::filesystem::path& file) : connection(file.string()) {
        std::vector<std::string> tables;
        {
            // The inner scope ends this read of sqlite_master before the triggers, which are
            // entries in the same table, are created. The metadata table is left out and stays
            // writable.
            platform::sqlite::StatementUse names(connection.prepared(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'ModelStoreMetadata'"));
            while (names->step())
                tables.push_back(names->text(0));
        }
        for (const auto& table : tables)
            for (const std::string verb : {"INSERT", "UPDATE", "DELETE"}) {
                // Numbered across all tables, since trigger names must be unique in the whole
                // database: the first table gets refuse0 to refuse2 and the second starts at
                // refuse3.
                triggers.push_back("refuse" + std::to_string(triggers.size()));
                // RAISE(ABORT) makes the writing statement fail and undoes what that statement had
                // done. A trigger is part of the file's schema, so it also fires for the context's
                // own connection.
                connection.execute("CREATE TRIGGER " + triggers.back() + " BEFORE " + verb + " ON \"" +
                                   table + "\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
            }
        platform::MainActor::shared().runUntilIdle(); // the context reads the file as it is now
    }
    // The triggers would outlast this connection in the file, so they are dropped here to let the
    // later steps of a case write again.
    ~Refusal() {
        for (const auto& trigger : triggers)
            connection.execute("DROP TRIGGER " + trigger);
    }
};

struct Case {
    const char* name;
    // Each step runs once on the grouped store and once on the other, so it must do the same on
    // both and keep anything it needs later in the Side it is given.
    std::vector<std::function<void(Side&)>> steps;
};

std::function<void(Side&)> setting(std::optional<double> at, std::vector<std::string> ids) {
    // The value and the ids are captured by copy because the step runs long after this call has
    // returned. No number means the field is cleared.
    return [at, ids](Side& side) { set(side.context, at ? std::optional(Date{*at}) : std::nullopt, ids); };
}

std::vector<Case> cases() {
    const auto all = idsBut({});
    return {
        {"the first setting, then every row again",
         {setting(100, all), setting(200, all), setting(300, all)}},
        {"all but a few, then one of those",
         {setting(100, all), setting(200, idsBut({3, 7})), setting(300, idsBut({3, 7})),
          setting(200, {"n3"})}},
        {"a few of many", {setting(100, all), setting(200, {"n1", "n2"}), setting(300, idsBut({1}))}},
        {"values taken away and given again",
         {setting(100, all), setting(std::nullopt, {"n1", "n2", "n3"}), setting(200, all)}},
        {"a row deleted and one added again in the setting's save",
         {setting(100, all),
          [](Side& side) {
              // Nothing is saved in this step, so the setting that follows has to write both
              // deletions and the new n5 together with its own value. The new n5 already carries
              // 100, the value the remaining rows share.
              side.context.remove(byID(side.context, "n4"));
              side.context.remove(byID(side.context, "n5"));
              auto again = makeNote("n5", "again");
              again->archivedAt = Date{100};
              side.context.insert(again);
          },
          setting(200, idsBut({4, 5})), setting(300, all)}},
        {"held rows changed in another field and in the field",
         {setting(100, all),
          [](Side& side) {
              // All three changes are still unsaved when the next setting runs. It names n5,
              // changed only in its title, and n6, whose own 150 is pending, but leaves out n7
              // with its pending 160. The last setting names all three.
              side.held = {byID(side.context, "n5"), byID(side.context, "n6"), byID(side.context, "n7")};
              side.held[0]->title = "changed";
              side.held[1]->archivedAt = Date{150};
              side.held[2]->archivedAt = Date{160};
          },
          setting(200, idsBut({7})), setting(300, idsBut({0}))}},
        {"a plain save writes the value",
         {setting(100, all),
          [](Side& side) {
              // An ordinary save moves n2 to 300 while the others stay at 100, and both settings
              // after it leave n2 out.
              byID(side.context, "n2")->archivedAt = Date{300};
              side.context.save();
          },
          setting(200, idsBut({2})), setting(100, idsBut({2}))}},
        {"another connection writes between the read and the setting",
         {setting(100, all),
          [all](Side& side) {
              // The objects are read before the other connection commits x with the same value of
              // 100. The setting therefore names every row this context had read with that value,
              // but not every row the file now holds with it.
              const auto objects = stored(side.context, all);
              {
                  auto other = openTestStore(side.file, side.schema);
                  auto added = makeNote("x", "other");
                  added->archivedAt = Date{100};
                  other->mainContext().insert(added);
                  other->mainContext().save();
              }
              side.context.saveSetting(&Note::archivedAt, Date{200}, objects);
          },
          setting(300, all)}},
        {"another connection gives a row another value before a read and a setting of the rest",
         {setting(100, all),
          [](Side& side) {
              // The other container commits 500 for n2. Running the main actor's work is a step of
              // its own, so the stores are compared both before and after it, and the setting then
              // names every row but n2.
              auto other = openTestStore(side.file, side.schema);
              byID(other->mainContext(), "n2")->archivedAt = Date{500};
              other->mainContext().save();
          },
          [](Side& side) { platform::MainActor::shared().runUntilIdle(); }, setting(200, idsBut({2}))}},
        {"a failed setting",
         {setting(100, all),
          [](Side& side) {
              // Read before the refusal is in place, so that the write is what fails.
              const auto objects = stored(side.context, idsBut({3}));
              {
                  // The scope limits the refusal to this one call; the settings after it must
                  // succeed.
                  Refusal refusal(side.file);
                  EXPECT_THROW(side.context.saveSetting(&Note::archivedAt, Date{200}, objects),
                               PersistenceError);
              }
              // A failed save must not leave the new value in the live objects: they still show
              // the 100 from the first step.
              for (const Note* note : objects)
                  EXPECT_EQ(note->archivedAt, Date{100}) << note->id << " keeps its value";
          },
          setting(200, idsBut({3})), setting(300, idsBut({3}))}},
        {"a setting refused for an object not tracked, then one of rows of another value",
         {setting(100, {"n1", "n2"}), setting(300, idsBut({1, 2})),
          [](Side& side) {
              // This note was never inserted. One such object refuses the whole call, though n1
              // and n2 beside it are tracked and hold 100. The next step then sets n3, which holds
              // 300, and the comparison shows whether the refused call left anything behind.
              const auto untracked = makeNote("x", "X");
              auto objects = stored(side.context, {"n1", "n2"});
              objects.push_back(untracked.get());
              EXPECT_THROW(side.context.saveSetting(&Note::archivedAt, Date{200}, objects), PersistenceError);
          },
          setting(200, {"n3"})}},
    };
}

} // namespace

// A grouped field stores, reads and finds what one kept in each row does,
// and leaves no group that no row points at.
TEST(ValueGroups, StoreWhatValuesInEachRowStore) {
    // The two stores are new for each case, so no case sees the rows of another.
    for (const Case& one : cases()) {
        SCOPED_TRACE(one.name);
        TemporaryDirectory directory;
        Side grouped{directory / "grouped.store", testSchema()};
        Side inRows{directory / "rows.store", valuesInRows()};
        for (Side* side : {&grouped, &inRows}) {
            // Titles are all alike but the creation dates differ, so a mix-up between rows would
            // show in the compared lines.
            for (std::size_t i = 0; i < noteCount; ++i)
                side->context.insert(makeNote(idAt(i), "T", static_cast<double>(i)));
            side->context.save();
        }
        for (std::size_t step = 0; step < one.steps.size(); ++step) {
            one.steps[step](grouped);
            one.steps[step](inRows);
            EXPECT_EQ(everything(grouped.context), everything(inRows.context)) << "after step " << step;
            // Fresh containers read the files again, which catches a value that is right in the
            // live objects but was not written. Each file is opened with the schema it was created
            // with.
            EXPECT_EQ(everything(openTestStore(grouped.file)->mainContext()),
                      everything(openTestStore(inRows.file, valuesInRows())->mainContext()))
                << "as the files hold them, after step " << step;
            // The note's archivedAt column holds the rowid of its group. This counts the groups
            // whose rowid appears in no note, which a setting or a deletion that empties a group
            // could leave behind.
            EXPECT_EQ(count(grouped.file,
                            "SELECT count(*) FROM \"Note:archivedAt\" WHERE NOT EXISTS (SELECT 1 "
                            "FROM \"Note\" WHERE \"Note\".\"archivedAt\" = \"Note:archivedAt\".rowid)"),
                      0)
                << "groups no row points at, after step " << step;
        }
    }
}

// A setting that names every row of a group but a few rewrites the group's
// row and those few rows alone; one that names every row the group alone.
TEST(ValueGroups, ASettingOfWholeGroupsWritesOnlyTheRowsItLeavesOut) {
    // All twelve notes start with no date and then share 100 before the watching begins, so that
    // first setting is not counted.
    NoteStoreFile store;
    for (std::size_t i = 0; i < noteCount; ++i)
        store.context.insert(makeNote(idAt(i), "T"));
    store.context.save();
    set(store.context, Date{100}, idsBut({}));
    std::vector<std::string> written;
    {
        platform::sqlite::Connection watching(store.file.string());
        watching.execute("CREATE TABLE written (id TEXT)");
        // The trigger is stored in the file, so it records updates made by the context's
        // connection as well as by this one.
        watching.execute("CREATE TRIGGER watch AFTER UPDATE ON \"Note\" BEGIN INSERT INTO written VALUES "
                         "(new.id); END");
        set(store.context, Date{200}, idsBut({3}));
        set(store.context, Date{300}, idsBut({3}));
        platform::sqlite::StatementUse rows(watching.prepared("SELECT id FROM written"));
        while (rows->step())
            written.push_back(rows->text(0));
        watching.execute("DROP TRIGGER watch");
        watching.execute("DROP TABLE written");
    }
    // Setting eleven of twelve notes to 200 updates the row of n3, the one left out. Setting the
    // same eleven to 300 names their whole group, so no note row is updated and n3 appears once.
    EXPECT_EQ(written, std::vector<std::string>{"n3"});
    EXPECT_EQ(byID(store.context, "n3")->archivedAt, Date{100});
    EXPECT_EQ(byID(store.context, "n4")->archivedAt, Date{300});
}

// A store written before the field was grouped opens, every value in place.
TEST(ValueGroups, AStoreOfValuesInRowsOpensWithEveryValueFound) {
    TemporaryDirectory directory;
    const auto file = directory / "notes.store";
    std::vector<std::string> before;
    {
        auto old = openTestStore(file, valuesInRows());
        auto& context = old->mainContext();
        for (std::size_t i = 0; i < noteCount; ++i) {
            auto note = makeNote(idAt(i), "T" + std::to_string(i % 3), static_cast<double>(i));
            // Gives a mix of missing and shared dates: n0, n4 and n8 have none, n1 has 200, n2 has
            // 300 and n3 has 100.
            if (i % 4)
                note->archivedAt = Date{100.0 * static_cast<double>(i % 3 + 1)};
            note->isPinned = i % 5 == 0;
            context.insert(note);
        }
        context.save();
        // Deleted before the store is reopened, so that the stored rows have a gap where n1 was.
        context.remove(byID(context, "n1"));
        context.save();
        before = everything(context);
    }
    {
        // Opened with the grouped schema this time. The contents must match the lines taken
        // before, and a setting must work on the converted store.
        auto opened = openTestStore(file);
        EXPECT_EQ(everything(opened->mainContext()), before);
        set(opened->mainContext(), Date{300}, idsBut({0, 2}));
    }
    // Opened once more to read the setting back from the file. The setting left out n0, which
    // still has no date, and n2, which is expected at 300 because it was created with that value.
    auto again = openTestStore(file);
    const auto n0 = byID(again->mainContext(), "n0");
    EXPECT_EQ(n0->title, "T0");
    EXPECT_EQ(n0->archivedAt, std::nullopt);
    EXPECT_TRUE(n0->isPinned);
    for (const auto* id : {"n2", "n3", "n4", "n5"})
        EXPECT_EQ(byID(again->mainContext(), id)->archivedAt, Date{300}) << id;
    EXPECT_TRUE(again->mainContext().fetch(FetchDescriptor<Note>().whereEqual(&Note::id, "n1")).empty());
    EXPECT_THROW(openTestStore(file, valuesInRows()), PersistenceError) << "no way back";

    const auto otherVersion = directory / "other.store";
    // The container is a temporary and closes at the end of this statement, leaving a version 2
    // store behind. Opening it with version 1 must fail even though the two differ in grouping as
    // well.
    openTestStore(otherVersion, std::make_shared<const Schema>(testSchema(2)->ungrouped()));
    // Caught by hand because the error's code is checked, not just its type.
    try {
        openTestStore(otherVersion);
        ADD_FAILURE() << "a store of another version opened";
    } catch (const PersistenceError& error) {
        EXPECT_EQ(error.code(), PersistenceErrorCode::incompatibleStore);
    }
}
