// Upserts 10,000 mirrors by mirror key in one save into a store that already
// holds 10,000 (half of the batch updates stored mirrors, half is new), then
// fetches every mirror of one owner. The baseline is the fastest honest raw
// SQLite doing the same work on the same file, so the same tables and
// indexes: statements prepared once, values bound without copies, one
// transaction; select by key, then update or insert, then the owner query,
// reading the rows into plain values.
#include "Platform/Persistence/ModelContainer.h"
#include "SecondsTaken.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/ModelSchema.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

using platform::Date;
using platform::persistence::FetchDescriptor;
using platform::persistence::ModelConfiguration;
using platform::persistence::ModelContainer;
using tandri::EventMirror;

namespace {

// Half of the batch reuses stored numbers, so batchCount / 2 must not exceed storedCount. The
// count checked in main also divides storedCount by 2 and batchCount by 4 and takes new numbers to
// start on an even one. Keep both counts multiples of 4 when changing them.
constexpr int storedCount = 10000;
constexpr int batchCount = 10000;
constexpr int runs = 5; // the fastest of each, so a busy machine disturbs the ratio less
const char* const owner = "_owner-a";

// The same number and version give the same mirror each time. The version goes into the ID, title
// and notes but not into the mirror key, so version 1 of a number finds the stored version 0 and
// updates it. Number 4 gives key "occurrence-4-700014400", the owner constant, calendar-4 and a
// location; number 3 gives _owner-b and no location, so NULL columns are written too.
EventMirror mirrorNumber(int number, int version) {
    // The sum is done in int: the highest number, 14999, gives 753996400, which fits. Much larger
    // counts would need a wider type here.
    const std::string key =
        "occurrence-" + std::to_string(number) + "-" + std::to_string(700000000 + number * 3600);
    return EventMirror{.id = "mirror-" + std::to_string(number) + "-v" + std::to_string(version),
                       .ownerMemberID = number % 2 ? "_owner-b" : owner,
                       .mirrorKey = key,
                       .sourceCalendarID = "calendar-" + std::to_string(number % 7),
                       .sourceCalendarTitle = "Calendar",
                       .occurrenceStartDate = Date{700000000.0 + number * 3600},
                       .startDate = Date{700000000.0 + number * 3600},
                       .endDate = Date{700001800.0 + number * 3600},
                       .isAllDay = number % 5 == 0,
                       .timeZoneIdentifier = "Europe/Berlin",
                       .title = "Event " + std::to_string(number) + " version " + std::to_string(version),
                       .location = number % 3 ? std::optional<std::string>("Room " + std::to_string(number))
                                              : std::nullopt,
                       .notes = version ? std::optional<std::string>("updated") : std::nullopt,
                       .calendarColorHex = "#336699",
                       .visibilityRawValue = "fullDetails",
                       .cloudKitRecordName = "record-" + std::to_string(number),
                       .stableKey = "stable-" + std::to_string(number)};
}

// The batch: half of it updates stored mirrors, half of it is new; both
// halves belong to both owners.
std::vector<EventMirror> batch() {
    std::vector<EventMirror> mirrors;
    // With the present counts, i from 0 to 4999 names stored mirrors 0 to 4999, and i from 5000 to
    // 9999 names the new mirrors 10000 to 14999.
    for (int i = 0; i < batchCount; ++i)
        mirrors.push_back(mirrorNumber(i < batchCount / 2 ? i : storedCount + i - batchCount / 2, 1));
    return mirrors;
}

// Both sides' files are made here through the model container, which is how the hand-written SQL
// comes to find its EventMirror table and the same indexes. The container goes out of scope before
// the timed work opens the file again.
void seed(const std::filesystem::path& file) {
    ModelContainer container(tandri::modelSchema(), ModelConfiguration{false, file});
    for (int i = 0; i < storedCount; ++i)
        container.mainContext().insert(std::make_shared<EventMirror>(mirrorNumber(i, 0)));
    container.mainContext().save();
}

// Opening the container is part of the timed work, as opening the database is in upsertByHand.
// Each mirror is copied into a new shared object because upsert takes a shared pointer, and that
// copy counts as well.
std::size_t upsertWithModel(const std::filesystem::path& file, const std::vector<EventMirror>& mirrors) {
    ModelContainer container(tandri::modelSchema(), ModelConfiguration{false, file});
    auto& context = container.mainContext();
    for (const auto& mirror : mirrors)
        EventMirror::upsert(std::make_shared<EventMirror>(mirror), context);
    // One save after the loop covers the whole batch, matching the single transaction of the
    // baseline.
    context.save();
    return context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, owner))
        .size();
}

// The hand-written baseline.
class Statement {
public:
    // The length -1 lets SQLite read the SQL up to its terminating null. The object owns the
    // prepared statement and finalizes it in the destructor, so it has to go out of scope before
    // the database is closed.
    Statement(sqlite3* database, const char* sql) {
        sqlite3_prepare_v2(database, sql, -1, &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    // Parameter indexes count from 1. The caller's string must stay alive and unchanged until the
    // statement has been stepped for the last time with it, so never pass a temporary.
    void text(int index, const std::string& value) {
        // The mirrors outlive each step, so SQLite need not copy them.
        sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    // An empty value has to be bound as NULL explicitly: a reset keeps the old bindings, so
    // skipping it would write the previous mirror's text into this row. The void cast gives both
    // branches of the conditional the same type.
    void text(int index, const std::optional<std::string>& value) {
        value ? text(index, *value) : void(sqlite3_bind_null(statement_, index));
    }
    // Dates are stored as a floating-point count of seconds since the reference date, the form
    // dateAt reads back.
    void date(int index, Date value) {
        sqlite3_bind_double(statement_, index, value.secondsSinceReferenceDate);
    }
    void date(int index, const std::optional<Date>& value) {
        value ? date(index, *value) : void(sqlite3_bind_null(statement_, index));
    }
    void flag(int index, bool value) { sqlite3_bind_int(statement_, index, value); }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    // True means a row is ready to read. An insert or update does its work in this one call and
    // returns false, since it yields no row.
    bool step() { return sqlite3_step(statement_) == SQLITE_ROW; }
    // A statement that has been stepped must be reset before it accepts new values. The bound
    // values survive the reset.
    void reset() { sqlite3_reset(statement_); }
    // Columns count from 0, unlike parameters. The text is copied because SQLite's pointer is
    // valid only until the next step or reset. Use this only for columns that cannot be NULL,
    // since a string cannot be built from a null pointer; optionalTextAt handles the others.
    std::string textAt(int column) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                           sqlite3_column_bytes(statement_, column));
    }
    std::optional<std::string> optionalTextAt(int column) {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL ? std::nullopt
                                                                      : std::optional(textAt(column));
    }
    Date dateAt(int column) { return Date{sqlite3_column_double(statement_, column)}; }
    // A NULL column would read as 0.0, which is also a valid date, so the column type has to tell
    // the two apart.
    std::optional<Date> optionalDateAt(int column) {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL ? std::nullopt
                                                                      : std::optional(dateAt(column));
    }
    std::int64_t integerAt(int column) { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Binds the 17 fields that an upsert writes, from parameter `first` on.
void bindUpsertedFields(Statement& statement, const EventMirror& m, int first) {
    // The order must match the column lists of both the update and the insert below; with first =
    // 1 the fields take parameters 1 to 17. The mirror's ID and key are left out: an update keeps
    // the stored ones, and the insert binds them separately.
    statement.text(first, m.ownerMemberID);
    statement.text(first + 1, m.sourceCalendarID);
    statement.text(first + 2, m.sourceCalendarTitle);
    statement.date(first + 3, m.occurrenceStartDate);
    statement.date(first + 4, m.startDate);
    statement.date(first + 5, m.endDate);
    statement.flag(first + 6, m.isAllDay);
    statement.text(first + 7, m.timeZoneIdentifier);
    statement.text(first + 8, m.title);
    statement.text(first + 9, m.location);
    statement.text(first + 10, m.notes);
    statement.text(first + 11, m.urlString);
    statement.text(first + 12, m.calendarColorHex);
    statement.text(first + 13, m.visibilityRawValue);
    statement.date(first + 14, m.deletedAt);
    statement.text(first + 15, m.cloudKitRecordName);
    statement.text(first + 16, m.stableKey);
}

// Looks up each mirror's row by key, then updates that row or inserts a new one, all in one
// transaction. Afterwards it reads one owner's rows and returns how many there were, for main to
// compare with the model's count.
std::size_t upsertByHand(const std::filesystem::path& file, const std::vector<EventMirror>& mirrors) {
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    std::size_t found = 0;
    {
        // The inner block ends the life of all four statements before sqlite3_close, which refuses
        // to close a connection that still has unfinalized statements. Should several rows share a
        // key, the one with the lowest rowid is taken.
        Statement select(database,
                         "SELECT rowid FROM EventMirror WHERE mirrorKey = ?1 ORDER BY rowid LIMIT 1");
        Statement update(
            database, "UPDATE EventMirror SET ownerMemberID = ?1, sourceCalendarID = ?2, "
                      "sourceCalendarTitle = ?3, occurrenceStartDate = ?4, startDate = ?5, endDate = ?6, "
                      "isAllDay = ?7, timeZoneIdentifier = ?8, title = ?9, location = ?10, notes = ?11, "
                      "urlString = ?12, calendarColorHex = ?13, visibilityRawValue = ?14, deletedAt = ?15, "
                      "cloudKitRecordName = ?16, stableKey = ?17 WHERE rowid = ?18");
        // The ID and the key come last, as parameters 18 and 19, so the first 17 line up with
        // those of the update and one binding function serves both.
        Statement insert(database,
                         "INSERT INTO EventMirror (ownerMemberID, sourceCalendarID, sourceCalendarTitle, "
                         "occurrenceStartDate, startDate, endDate, isAllDay, timeZoneIdentifier, title, "
                         "location, notes, urlString, calendarColorHex, visibilityRawValue, deletedAt, "
                         "cloudKitRecordName, stableKey, id, mirrorKey) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                         "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
        // Takes the write lock at the start instead of at the first write. Without an explicit
        // transaction, each update and insert would commit on its own and the commits would
        // dominate the time.
        sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const auto& mirror : mirrors) {
            select.text(1, mirror.mirrorKey);
            const bool stored = select.step();
            // The rowid must be read before the reset, which discards the current row. The 0 is
            // only a filler, as the insert path does not use it.
            const std::int64_t rowID = stored ? select.integerAt(0) : 0;
            // Ends the lookup before the table is written and frees the statement for the next
            // key.
            select.reset();
            Statement& write = stored ? update : insert;
            bindUpsertedFields(write, mirror, 1);
            if (stored) {
                // Parameter 18 is the rowid in the update but the mirror's ID in the insert, so
                // the two cases bind it separately.
                update.integer(18, rowID);
            } else {
                insert.text(18, mirror.id);
                insert.text(19, mirror.mirrorKey);
            }
            write.step();
            write.reset();
        }
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);

        Statement owners(database,
                         "SELECT id, ownerMemberID, mirrorKey, sourceCalendarID, sourceCalendarTitle, "
                         "occurrenceStartDate, startDate, endDate, isAllDay, timeZoneIdentifier, title, "
                         "location, notes, urlString, calendarColorHex, visibilityRawValue, deletedAt, "
                         "cloudKitRecordName, stableKey FROM EventMirror WHERE ownerMemberID = ?1 "
                         "ORDER BY rowid");
        // A named string, because the binding does not copy it and it must live until the last row
        // has been read.
        const std::string ownerID = owner;
        owners.text(1, ownerID);
        std::vector<EventMirror> rows;
        // Column numbers follow the select list above, so a change there has to be repeated here.
        // Building whole mirrors makes the baseline pay for reading every column, not just for
        // counting rows.
        while (owners.step())
            rows.push_back(EventMirror{.id = owners.textAt(0),
                                       .ownerMemberID = owners.textAt(1),
                                       .mirrorKey = owners.textAt(2),
                                       .sourceCalendarID = owners.textAt(3),
                                       .sourceCalendarTitle = owners.textAt(4),
                                       .occurrenceStartDate = owners.dateAt(5),
                                       .startDate = owners.dateAt(6),
                                       .endDate = owners.dateAt(7),
                                       .isAllDay = owners.integerAt(8) != 0,
                                       .timeZoneIdentifier = owners.textAt(9),
                                       .title = owners.textAt(10),
                                       .location = owners.optionalTextAt(11),
                                       .notes = owners.optionalTextAt(12),
                                       .urlString = owners.optionalTextAt(13),
                                       .calendarColorHex = owners.textAt(14),
                                       .visibilityRawValue = owners.textAt(15),
                                       .deletedAt = owners.optionalDateAt(16),
                                       .cloudKitRecordName = owners.optionalTextAt(17),
                                       .stableKey = owners.optionalTextAt(18)});
        found = rows.size();
    }
    sqlite3_close(database);
    return found;
}

} // namespace

int main() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "model-upsert-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path directory = pattern;
    const auto mirrors = batch();
    // The start value lies far above any real run, so the first measurement replaces it.
    double model = 1e9, baseline = 1e9;
    std::size_t modelFound = 0, baselineFound = 0;
    // Each run needs freshly seeded files: after one upsert the new half is stored too, and a
    // second pass would only update. Seeding stays outside the timed calls.
    for (int run = 0; run < runs; ++run) {
        const auto modelFile = directory / ("model-" + std::to_string(run) + ".store");
        const auto baselineFile = directory / ("baseline-" + std::to_string(run) + ".store");
        seed(modelFile);
        seed(baselineFile);
        model = std::min(model, secondsTaken([&] { modelFound = upsertWithModel(modelFile, mirrors); }));
        baseline =
            std::min(baseline, secondsTaken([&] { baselineFound = upsertByHand(baselineFile, mirrors); }));
    }
    std::filesystem::remove_all(directory);
    benchmark::DoNotOptimize(modelFound);
    // Owner A has the even numbers: 5,000 of the 10,000 stored mirrors, which the updates leave
    // with the same owner, plus 2,500 of the 5,000 new ones, 7,500 in all. Checking the exact
    // count also catches both sides being wrong in the same way.
    if (modelFound != baselineFound || modelFound != storedCount / 2 + batchCount / 4) {
        std::fprintf(stderr, "the two runs found different mirrors: %zu and %zu\n", modelFound,
                     baselineFound);
        return 1;
    }
    std::printf(
        "%d upserts into %d mirrors, then %zu mirrors of one owner: model store %.3f s, by hand %.3f s\n",
        batchCount, storedCount, modelFound, model, baseline);
    std::printf("ratio model_upsert %.2f goal <=3\n", model / baseline);
    return 0;
}
