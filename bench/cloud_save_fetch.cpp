// Saving 10,000 mirror-sized records in batches of 200 into the cloud file and
// fetching them back as zone changes, against the same rows written and read
// with plain SQLite; then the fetch after 100 changes against the full fetch.
#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/LocalCloud.h"
#include "SecondsTaken.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::cloudkit;

namespace {

// Must be a whole multiple of both batchSize and changedCount: the batch loops index mirrors up to
// first + batchSize without a bounds check. 10,000 / 200 gives 50 full batches, and 10,000 / 100 a
// stride of 100 between changed records.
constexpr int recordCount = 10000;
constexpr int batchSize = 200;
constexpr int changedCount = 100;
constexpr int repetitions = 3;

// Filled by position in makeMirrors and again when measureBaseline reads rows back, so the member
// order is part of both: thirteen strings first, then four doubles. A new or moved member needs
// both lists changed, along with recordFor and the SQL columns.
struct Mirror {
    std::string name, ownerMemberID, mirrorKey, sourceCalendarID, sourceCalendarTitle, timeZoneIdentifier,
        title, location, notes, urlString, calendarColorHex, visibilityRawValue, stableKey;
    double occurrenceStartDate = 0, startDate = 0, endDate = 0, isAllDay = 0;
};

// The data depends on the index alone, so every run and both sides of the comparison handle
// identical rows.
std::vector<Mirror> makeMirrors() {
    std::vector<Mirror> mirrors;
    for (int i = 0; i < recordCount; ++i) {
        const std::string n = std::to_string(i);
        const double start = 760000000 + i * 3600.0;
        // The index in the name keeps names unique, which the baseline's primary key and the full
        // fetch's record count both rely on.
        mirrors.push_back({"mirror-" + n, "_0123456789abcdef0123456789abcdef",
                           "occ:" + n + ":2026-03-01T10:00:00Z", "calendar-" + std::to_string(i % 4), "Work",
                           "Europe/Berlin", "Planning meeting " + n, "Room 4.12, Main Street 1",
                           "Bring the quarterly numbers and the draft agenda.",
                           "https://example.com/meetings/" + n, "#3478F6", "fullDetails",
                           "s1:" + std::string(32, static_cast<char>('a' + i % 6)), start, start,
                           start + 3600, i % 7 == 0 ? 1.0 : 0.0});
    }
    return mirrors;
}

Record recordFor(const Mirror& mirror, const ZoneID& zone) {
    Record record("EventMirror", RecordID{mirror.name, zone});
    // The baseline carries the same parent name as plain text in its second column, so both sides
    // store the link.
    record.setParent(Reference{RecordID{"couple-space-root", zone}});
    record.set("ownerMemberID", mirror.ownerMemberID);
    record.set("mirrorKey", mirror.mirrorKey);
    record.set("sourceCalendarID", mirror.sourceCalendarID);
    record.set("sourceCalendarTitle", mirror.sourceCalendarTitle);
    record.set("occurrenceStartDate", Date{mirror.occurrenceStartDate});
    record.set("startDate", Date{mirror.startDate});
    record.set("endDate", Date{mirror.endDate});
    // Kept as a number, 1.0 or 0.0, to match the baseline's REAL column.
    record.set("isAllDay", mirror.isAllDay);
    record.set("timeZoneIdentifier", mirror.timeZoneIdentifier);
    record.set("title", mirror.title);
    record.set("location", mirror.location);
    record.set("notes", mirror.notes);
    record.set("urlString", mirror.urlString);
    record.set("calendarColorHex", mirror.calendarColorHex);
    record.set("visibilityRawValue", mirror.visibilityRawValue);
    record.set("stableKey", mirror.stableKey);
    return record;
}

struct CloudTimes {
    double save = 0, fullFetch = 0, incrementalFetch = 0;
};

// The steps depend on each other: the user and the zone exist before the save, and the full fetch
// yields the change token before the 100 changes are made, so the incremental fetch has exactly
// those to return.
CloudTimes measureCloud(const std::vector<Mirror>& mirrors, const std::filesystem::path& file) {
    auto cloud = LocalCloud::overFile(file);
    UserAccount account;
    account.userRecordName = "_0123456789abcdef0123456789abcdef";
    cloud.putUser(account);
    Container container =
        cloud.container("iCloud.app.tandri.Tandri", DeviceSession{account.userRecordName, "bench"});
    Database database = container.privateCloudDatabase();
    const ZoneID zone{"CoupleSpace", currentUserDefaultName};
    database.modifyRecordZones({RecordZone{zone}}, {});

    // The records are built beforehand, as the baseline's rows are.
    std::vector<std::vector<Record>> batches;
    for (int first = 0; first < recordCount; first += batchSize) {
        batches.emplace_back();
        for (int i = first; i < first + batchSize; ++i)
            batches.back().push_back(recordFor(mirrors[i], zone));
    }
    CloudTimes times;
    // Runs once per call, because each batch is moved out of the vector as it is saved. The
    // repetitions of the save come from main, which calls this function again with a new file.
    times.save = secondsTaken([&] {
        for (auto& batch : batches)
            if (database.modifyRecords(std::move(batch), {}, SavePolicy::changedKeys, false).overallError)
                std::abort();
    });
    ServerChangeToken token;
    // A start value far above any real time, so the first run's result replaces it in std::min.
    times.fullFetch = 1e9;
    for (int run = 0; run < repetitions; ++run)
        times.fullFetch = std::min(times.fullFetch, secondsTaken([&] {
                                       const auto changes = database.fetchZoneChanges(zone, std::nullopt);
                                       if (changes.changedRecords.size() != recordCount)
                                           std::abort();
                                       // Nothing is saved between the repetitions, so whichever
                                       // run sets the token last, it marks the state before the
                                       // changes below.
                                       token = changes.changeToken;
                                   }));
    std::vector<Record> changed;
    for (int i = 0; i < changedCount; ++i) {
        // The stride spreads the changes over the whole set: i = 0, 1, 99 picks mirrors 0, 100 and
        // 9,900, two from each saved batch. The record is built anew under the same name, and its
        // title is the only value that differs.
        Record record = recordFor(mirrors[i * (recordCount / changedCount)], zone);
        record.set("title", "Moved meeting");
        changed.push_back(record);
    }
    database.modifyRecords(changed, {}, SavePolicy::changedKeys, false);
    times.incrementalFetch = 1e9;
    for (int run = 0; run < repetitions; ++run)
        times.incrementalFetch =
            std::min(times.incrementalFetch, secondsTaken([&] {
                         // The token is not advanced, so each repetition asks for the same 100
                         // changes.
                         if (database.fetchZoneChanges(zone, token).changedRecords.size() != changedCount)
                             std::abort();
                     }));
    return times;
}

// Accepts the three results that are not errors, so it serves sqlite3_exec and prepare as well as
// sqlite3_step, which reports SQLITE_DONE after an insert.
void check(int result, sqlite3* database) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(database));
        std::abort();
    }
}

// The same rows, one column per field, written and read with plain SQLite in
// the same journal mode and durability as the cloud file.
double measureBaseline(const std::vector<Mirror>& mirrors, const std::filesystem::path& file) {
    sqlite3* database = nullptr;
    check(sqlite3_open(file.c_str(), &database), database);
    check(sqlite3_exec(
              database,
              "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
              "CREATE TABLE mirrors(name TEXT PRIMARY KEY, parent TEXT, ownerMemberID TEXT, mirrorKey TEXT,"
              " sourceCalendarID TEXT, sourceCalendarTitle TEXT, occurrenceStartDate REAL, startDate REAL,"
              " endDate REAL, isAllDay REAL, timeZoneIdentifier TEXT, title TEXT, location TEXT, notes TEXT,"
              " urlString TEXT, calendarColorHex TEXT, visibilityRawValue TEXT, stableKey TEXT)",
              nullptr, nullptr, nullptr),
          database);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(database, "INSERT INTO mirrors VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                             &insert, nullptr),
          database);
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. The parent name below needs
    // that: its temporary string is gone before the statement is stepped.
    const auto bindText = [&](int index, const std::string& text) {
        sqlite3_bind_text(insert, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    const double write = secondsTaken([&] {
        for (int first = 0; first < recordCount; first += batchSize) {
            // One transaction per batch mirrors the cloud side's one modifyRecords call per batch,
            // so both sides write in 50 steps.
            check(sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), database);
            for (int i = first; i < first + batchSize; ++i) {
                const Mirror& m = mirrors[i];
                bindText(1, m.name);
                bindText(2, "couple-space-root");
                bindText(3, m.ownerMemberID);
                bindText(4, m.mirrorKey);
                bindText(5, m.sourceCalendarID);
                bindText(6, m.sourceCalendarTitle);
                sqlite3_bind_double(insert, 7, m.occurrenceStartDate);
                sqlite3_bind_double(insert, 8, m.startDate);
                sqlite3_bind_double(insert, 9, m.endDate);
                sqlite3_bind_double(insert, 10, m.isAllDay);
                bindText(11, m.timeZoneIdentifier);
                bindText(12, m.title);
                bindText(13, m.location);
                bindText(14, m.notes);
                bindText(15, m.urlString);
                bindText(16, m.calendarColorHex);
                bindText(17, m.visibilityRawValue);
                bindText(18, m.stableKey);
                check(sqlite3_step(insert), database);
                // A stepped statement has to be reset before it can be bound again. Old bindings
                // survive the reset, but all 18 are overwritten for the next row.
                sqlite3_reset(insert);
            }
            check(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr), database);
        }
    });
    sqlite3_finalize(insert);

    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(database, "SELECT * FROM mirrors", -1, &select, nullptr), database);
    // Columns count from 0 here, while the insert's parameters count from 1: title is bound as 12
    // and read as 11.
    const auto text = [&](int column) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    double read = 1e9;
    for (int run = 0; run < repetitions; ++run)
        read = std::min(read, secondsTaken([&] {
                            std::vector<Mirror> back;
                            check(sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr), database);
                            // Column 1, the parent, is skipped because Mirror has no member for
                            // it. Any result but a row ends the loop, an error included, so the
                            // size check afterwards is what catches a read cut short.
                            while (sqlite3_step(select) == SQLITE_ROW)
                                back.push_back(
                                    {text(0), text(2), text(3), text(4), text(5), text(10), text(11),
                                     text(12), text(13), text(14), text(15), text(16), text(17),
                                     sqlite3_column_double(select, 6), sqlite3_column_double(select, 7),
                                     sqlite3_column_double(select, 8), sqlite3_column_double(select, 9)});
                            // Ends the read before the COMMIT and lets the next repetition start
                            // again at the first row.
                            sqlite3_reset(select);
                            check(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr), database);
                            if (back.size() != recordCount)
                                std::abort();
                        }));
    // Both statements are finalized before the close, since sqlite3_close refuses a connection
    // that still has some.
    sqlite3_finalize(select);
    sqlite3_close(database);
    return write + read;
}

} // namespace

int main() {
    // mkdtemp replaces the X characters in place, so the string must be writable, and it holds the
    // real directory name only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "cloud-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path directory = pattern;
    const auto mirrors = makeMirrors();

    // Each side runs several times into a fresh file; the best run counts.
    double baseline = 1e9;
    CloudTimes cloud{1e9, 1e9, 1e9};
    // The run number gives each database its own file, as CREATE TABLE would fail on one that
    // already has the table.
    for (int run = 0; run < repetitions; ++run) {
        const auto name = std::to_string(run);
        baseline = std::min(baseline, measureBaseline(mirrors, directory / ("plain-" + name + ".sqlite")));
        const CloudTimes times = measureCloud(mirrors, directory / ("cloud-" + name + ".sqlite"));
        // Each time keeps its own minimum, so the three may come from different runs.
        cloud.save = std::min(cloud.save, times.save);
        cloud.fullFetch = std::min(cloud.fullFetch, times.fullFetch);
        cloud.incrementalFetch = std::min(cloud.incrementalFetch, times.incrementalFetch);
    }
    std::printf("baseline write and read %.1f ms\n", baseline * 1000);
    std::printf("cloud save %.1f ms, full fetch %.1f ms, fetch after %d changes %.2f ms\n", cloud.save * 1000,
                cloud.fullFetch * 1000, changedCount, cloud.incrementalFetch * 1000);
    std::filesystem::remove_all(directory);

    // Save plus full fetch matches the baseline's write plus read: 200 ms and 80 ms against 100 ms
    // would print 2.80. The goals are only printed; a missed one does not change the exit status.
    std::printf("ratio cloud_save_fetch %.2f goal <=3\n", (cloud.save + cloud.fullFetch) / baseline);
    std::printf("ratio cloud_incremental_fetch %.4f goal <=0.05\n", cloud.incrementalFetch / cloud.fullFetch);
    return 0;
}
