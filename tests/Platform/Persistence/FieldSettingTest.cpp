/*
 * Checks saveSetting, which gives one field the same value in many objects and saves, against the
 * plain way of assigning to each object and saving. Most tests start from a SettingStore, whose
 * pending delete, update and insert must go out with the setting or, when the save fails, stay
 * pending. Objects to set are found by stored(), which goes through readEach, and results are read
 * back through a second container by storedRows(). The history and the values restored after a
 * failure are tested as well.
 */
#include "Platform/Persistence/PersistenceError.h"
#include "TestModels.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>

using platform::Date;
using namespace platform::persistence;

namespace {

using Notes = std::vector<std::shared_ptr<Note>>;

// A missing date prints as a dash, and std::to_string gives six decimals, so 200 reads as
// 200.000000.
std::string archived(const Note& note) {
    return note.id + ":" +
           (note.archivedAt ? std::to_string(note.archivedAt->secondsSinceReferenceDate) : "-");
}

// Every row of the file, through another container, so that only what was saved shows.
std::vector<std::string> storedRows(const std::filesystem::path& file) {
    std::vector<std::string> rows;
    for (const auto& note : openTestStore(file)->mainContext().fetch<Note>())
        rows.push_back(archived(*note) + " " + note->title);
    return rows;
}

// value() throws when the history could give no answer, so that case fails the test and cannot
// pass for an empty list.
std::vector<std::string> written(const std::optional<std::vector<Note>>& rows) {
    std::vector<std::string> states;
    for (const auto& row : rows.value())
        states.push_back(archived(row));
    return states;
}

// readEach takes its keys from objects, so these carry just the id to look for. They are never
// inserted, and their title would give them away if one came back as a result.
Notes keyHolders(const std::vector<std::string>& ids) {
    Notes holders;
    for (const auto& id : ids)
        holders.push_back(makeNote(id, "not stored"));
    return holders;
}

// The objects a read of each id finds.
std::vector<const Note*> stored(ModelContext& context, const std::vector<std::string>& ids) {
    std::vector<const Note*> objects;
    // A key without a row calls back with null and is skipped, while a repeated key is kept twice:
    // settingKeys yields a, b, c, u, p, a.
    context.readEach(&Note::id, keyHolders(ids), [&](std::size_t, const Note* note) {
        if (note)
            objects.push_back(note);
    });
    return objects;
}

// A store where a has no archive date, b and u have 100 and c 200; d is
// being deleted, u's title changed unsaved, p inserted unsaved and z is left
// alone. The caller holds u and p; the others only the context holds, so the
// setting writes their column alone.
struct SettingStore : NoteStoreFile {
    // Tests rely on the order: held[0] is u, held[1] is p.
    Notes held;
    // Weak, so that watching a does not make it look held by someone besides the context.
    std::weak_ptr<Note> a;

    SettingStore() {
        for (const auto& [id, at] : std::vector<std::pair<std::string, std::optional<double>>>{
                 {"a", std::nullopt}, {"b", 100}, {"c", 200}, {"d", std::nullopt}, {"u", 100}, {"z", 100}}) {
            auto note = makeNote(id, "T");
            if (at)
                note->archivedAt = Date{*at};
            context.insert(note);
        }
        context.save();
        // Rows come back in the order inserted, so the front is a. The fetched vector is gone
        // after this statement, which leaves the context as the owner.
        a = context.fetch<Note>().front();
        context.save(); // finds the objects fetched unshared: later saves compare them no more
        // From here on nothing is saved: the delete, the new title and the insert are what a
        // test's own save finds pending.
        context.remove(byID("d"));
        auto u = byID("u");
        u->title = "U2";
        auto inserted = makeNote("p", "P");
        context.insert(inserted);
        held = {u, inserted};
    }

    std::shared_ptr<Note> byID(const std::string& id) {
        return context.fetch(FetchDescriptor<Note>().whereEqual(&Note::id, id)).front();
    }
};

// Mixes the awkward keys: d is being deleted, missing has no row, p is not in the file yet and a
// comes twice. z is left out to show that other rows keep their value.
const std::vector<std::string> settingKeys{"a", "b", "c", "d", "u", "p", "missing", "a"};

} // namespace

TEST(FieldSetting, StoresWhatAssigningTheValueToEachAndSavingStores) {
    SettingStore assigned;
    // The fetch finds nothing for d and missing, so they are passed over here just as stored()
    // passes over them below.
    for (const auto& id : settingKeys)
        if (const auto found = assigned.context.fetch(FetchDescriptor<Note>().whereEqual(&Note::id, id));
            !found.empty())
            found.front()->archivedAt = Date{200};
    assigned.context.save();

    SettingStore set;
    // One call writes the dates and the pending work too, hence U2, the new p and no d in the
    // expected rows, and no changes left afterwards.
    set.context.saveSetting(&Note::archivedAt, Date{200}, stored(set.context, settingKeys));
    EXPECT_FALSE(set.context.hasChanges());
    const std::vector<std::string> expected{"a:200.000000 T",  "b:200.000000 T", "c:200.000000 T",
                                            "u:200.000000 U2", "z:100.000000 T", "p:200.000000 P"};
    EXPECT_EQ(storedRows(assigned.file), expected);
    EXPECT_EQ(storedRows(set.file), expected);
    for (const auto& note : set.held)
        EXPECT_EQ(note->archivedAt, Date{200}) << note->id;
    ASSERT_FALSE(set.a.expired());
    EXPECT_EQ(set.a.lock()->archivedAt, Date{200}) << "the object the context kept";
    EXPECT_EQ(set.a.lock(), set.byID("a"));
    for (const auto& note : set.context.fetch<Note>())
        EXPECT_EQ(note->archivedAt, note->id == "z" ? Date{100} : Date{200}) << note->id;

    // A field equality fetches are filed by follows the setting.
    EXPECT_EQ(set.context.fetch(FetchDescriptor<Note>().whereEqual(&Note::title, "T")).size(), 4u);
    // Before this, a, b, c and z are titled T, which makes four; moving a and z to V leaves two
    // under each title.
    set.context.saveSetting(&Note::title, "V", stored(set.context, {"a", "z"}));
    EXPECT_EQ(set.context.fetch(FetchDescriptor<Note>().whereEqual(&Note::title, "T")).size(), 2u);
    EXPECT_EQ(set.context.fetch(FetchDescriptor<Note>().whereEqual(&Note::title, "V")).size(), 2u);
}

TEST(FieldSetting, TheHistoryShowsEachRowWrittenButThoseMovedFromValueToValueForWhomThatIsImmaterial) {
    SettingStore set;
    const auto mark = set.context.writeMark<Note>();
    int heard = 0;
    auto subscription = set.context.observeSaves([&](const auto&) { ++heard; });
    set.context.saveSetting(&Note::archivedAt, Date{200}, stored(set.context, settingKeys));
    EXPECT_EQ(heard, 1);
    // b went from one date to another without leaving its states in the history. A caller who
    // names no field, or a different one, therefore gets nullopt, not a list that lacks b; naming
    // archivedAt accepts the gap.
    EXPECT_FALSE(set.context.rowsWrittenSince<Note>(mark)) << "b moved from 100 to 200";
    EXPECT_FALSE(set.context.rowsWrittenSince<Note>(mark, &Note::createdAt)) << "another field";
    // The deletion, the compared update, the row given a value, the insert; c held the value already.
    EXPECT_EQ(written(set.context.rowsWrittenSince<Note>(mark, &Note::archivedAt)),
              (std::vector<std::string>{"d:-", "u:100.000000", "u:200.000000", "a:-", "a:200.000000",
                                        "p:200.000000"}));

    const auto again = set.context.writeMark<Note>();
    // The values are all 200 already and nothing is pending, so no observer is called and the
    // history answers with an empty list, not with nullopt.
    set.context.saveSetting(&Note::archivedAt, Date{200}, stored(set.context, settingKeys));
    EXPECT_EQ(heard, 1) << "nothing to write";
    EXPECT_TRUE(set.context.rowsWrittenSince<Note>(again)->empty());

    // Far more moves than the history has room for states.
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back("n" + std::to_string(i));
        auto note = makeNote(many.back(), "N");
        note->archivedAt = Date{100};
        set.context.insert(note);
    }
    set.context.save();
    const auto beforeMoves = set.context.writeMark<Note>();
    auto allButOne = many;
    // Leaving out n2500 breaks the run of rows in two, n0 to n2499 and n2501 to n4999, so a write
    // covering the whole span would show in n2500.
    allButOne.erase(allButOne.begin() + 2500);
    set.context.saveSetting(&Note::archivedAt, Date{300}, stored(set.context, allButOne));
    set.context.saveSetting(&Note::archivedAt, std::nullopt, stored(set.context, {"z"}));
    EXPECT_EQ(written(set.context.rowsWrittenSince<Note>(beforeMoves, &Note::archivedAt)),
              (std::vector<std::string>{"z:100.000000", "z:-"}))
        << "a row losing its value shows";
    const auto reopened = openTestStore(set.file)->mainContext().fetch<Note>();
    EXPECT_EQ(reopened.back()->archivedAt, Date{300});
    for (const auto& note : reopened)
        if (note->id == "n2499" || note->id == "n2500" || note->id == "n2501") {
            EXPECT_EQ(note->archivedAt, Date{note->id == "n2500" ? 100.0 : 300.0}) << note->id;
        }
}

TEST(FieldSetting, AFailedSaveWritesNothingAndLeavesEveryObjectAsItWas) {
    struct Case {
        const char* name;
        std::function<void(SettingStore&)> save;
    };
    // Each case must throw for a different reason. Two rows cannot share the id same, x was never
    // inserted, and u renamed to b clashes with the stored b.
    const Case cases[] = {
        {"the set values break a constraint",
         [](SettingStore& store) {
             store.context.saveSetting(&Note::id, "same", stored(store.context, {"a", "b"}));
         }},
        {"an object this context does not track comes after the others",
         [](SettingStore& store) {
             // a and b stand before x in the list, so refusing x must leave them unset as well.
             const auto untracked = makeNote("x", "X");
             auto objects = stored(store.context, {"a", "b"});
             objects.push_back(untracked.get());
             store.context.saveSetting(&Note::archivedAt, Date{200}, objects);
         }},
        {"another change breaks one",
         [](SettingStore& store) {
             store.held[0]->id = "b";
             store.context.saveSetting(&Note::archivedAt, Date{200}, stored(store.context, {"a", "b"}));
         }},
        {"another change breaks one, the objects changed, inserted and given twice among those set",
         [](SettingStore& store) {
             // Read before the rename, while u can still be looked up under its own id.
             const auto objects = stored(store.context, settingKeys);
             store.held[0]->id = "b";
             store.context.saveSetting(&Note::archivedAt, Date{200}, objects);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingStore store;
        const auto before = storedRows(store.file);
        EXPECT_THROW(c.save(store), PersistenceError);
        EXPECT_EQ(storedRows(store.file), before);
        const auto a = store.a.lock();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->id, "a");
        EXPECT_EQ(a->archivedAt, std::nullopt);
        const auto notes = store.context.fetch<Note>();
        EXPECT_EQ(notes[1]->id, "b");
        EXPECT_EQ(notes[1]->archivedAt, Date{100});

        // Undoes the rename where a case made one, so that an ordinary save can succeed. It then
        // writes the old pending work without any date of 200: a and p still show a dash.
        store.held[0]->id = "u";
        store.context.save();
        EXPECT_EQ(storedRows(store.file),
                  (std::vector<std::string>{"a:- T", "b:100.000000 T", "c:200.000000 T", "u:100.000000 U2",
                                            "z:100.000000 T", "p:- P"}))
            << "the other changes stayed pending";
    }
}

TEST(FieldSetting, AFailedSaveGivesEachObjectBackTheVeryValueItHeld) {
    struct Case {
        const char* name;
        std::vector<std::optional<double>> held;
    };
    // Putting one remembered value back into every object would pass the first row but turn the
    // last 200 of the second into 100. The zero rows matter because 0 and -0 compare equal, so a
    // test for equal values would take them for one.
    const Case cases[] = {
        {"every object held the same value", {100, 100, 100, 100}},
        {"only the last held another", {100, 100, 100, 200}},
        {"0 before -0", {0.0, -0.0}},
        {"-0 before 0", {-0.0, -0.0, 0.0}},
        {"none before a value", {std::nullopt, std::nullopt, 0.0}},
    };
    // Compares bit patterns, since == would accept 0 where -0 was held.
    const auto bits = [](double seconds) { return std::bit_cast<std::uint64_t>(seconds); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteStoreFile store;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.held.size(); ++i) {
            ids.push_back("n" + std::to_string(i));
            auto note = makeNote(ids.back(), "T");
            if (c.held[i])
                note->archivedAt = Date{*c.held[i]};
            store.context.insert(note);
        }
        const auto breaker = makeNote("x", "X");
        store.context.insert(breaker);
        store.context.save();
        const auto objects = stored(store.context, ids);
        ASSERT_EQ(objects.size(), ids.size());
        // The breaker is not among the objects set; taking the id n0 makes the save fail on a
        // change elsewhere, after which the set objects must get their dates back.
        breaker->id = ids.front();
        EXPECT_THROW(store.context.saveSetting(&Note::archivedAt, Date{500}, objects), PersistenceError);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto& held = objects[i]->archivedAt;
            ASSERT_EQ(held.has_value(), c.held[i].has_value()) << ids[i];
            if (held) {
                EXPECT_EQ(bits(held->secondsSinceReferenceDate), bits(*c.held[i])) << ids[i];
            }
        }
    }
}

TEST(FieldSetting, AReadOfEachKeyFindsWhatAnEqualityFetchFindsFirst) {
    SettingStore store;
    std::vector<std::string> found;
    std::vector<const Note*> objects;
    // The callback runs once for each key in the order given, with null where nothing is found. It
    // follows the pending state: d is none though its row is still in the file, and p is found
    // though it has none.
    store.context.readEach(&Note::id, keyHolders(settingKeys), [&](std::size_t i, const Note* note) {
        found.push_back(settingKeys[i] + "=" + (note ? note->title : "none"));
        objects.push_back(note);
    });
    EXPECT_EQ(found, (std::vector<std::string>{"a=T", "b=T", "c=T", "d=none", "u=U2", "p=P", "missing=none",
                                               "a=T"}));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]) {
            // Compares addresses: the read must hand out the context's own object, not an equal
            // copy.
            EXPECT_EQ(objects[i], store.byID(settingKeys[i]).get()) << settingKeys[i];
        }
    }
}
