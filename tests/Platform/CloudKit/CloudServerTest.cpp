/*
 * Checks how the cloud answers when a record it stored can no longer be read. The fixture saves
 * one note through the normal calls, the test then overwrites its archive directly in the SQLite
 * file, and four kinds of call that need the row must each fail with internalError, a message
 * naming the damage and a request identifier.
 */
#include "CloudTestSupport.h"

#include <functional>
#include <sqlite3.h>

using namespace cloudtest;

namespace {

// Only the file backend lets a test damage a stored row from outside the cloud.
class CloudServerTest : public CloudContract<SqliteBackend> {
protected:
    void SetUp() override {
        alice = addUser("alice");
        saveZone(database(), zone);
        Record note = makeRecord("Note", "note", zone);
        note.set("title", "kept");
        saveOne(database(), note);
    }
    Database database() { return device(alice).privateCloudDatabase(); }
    void damageStoredRecords() {
        sqlite3* file = nullptr;
        ASSERT_EQ(sqlite3_open((directory.path() / "cloud.sqlite").c_str(), &file), SQLITE_OK);
        // The bytes replace the archive column alone, so the row keeps its name and type and can
        // still be found.
        EXPECT_EQ(sqlite3_exec(file, "UPDATE records SET archive = x'ff00ff'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(file);
    }

    std::string alice;
    ZoneID zone = ownZone("CoupleSpace");
};

TEST_F(CloudServerTest, ADamagedStoredRecordAnswersInternalErrorToEveryCallThatReadsIt) {
    damageStoredRecords();
    const RecordID noteID{"note", zone};
    const struct {
        const char* call;
        std::function<void(Database&)> run;
    } calls[] = {
        {"fetch by ID", [&](Database& db) { db.fetchRecords({noteID}); }},
        {"query",
         [&](Database& db) {
             db.perform(Query{"Note", {}}, zone);
         }},
        {"zone changes", [&](Database& db) { db.fetchZoneChanges(zone, std::nullopt); }},
        {"merging save",
         [&](Database& db) {
             // This copy is built afresh, but under changedKeys the server has to read the stored
             // note to merge the new title into it, so the save meets the damage too.
             Record edit = makeRecord("Note", "note", zone);
             edit.set("title", "edited");
             db.modifyRecords({edit}, {}, SavePolicy::changedKeys, false);
         }},
    };
    for (const auto& [call, run] : calls) {
        Database db = database();
        try {
            run(db);
            ADD_FAILURE() << call << " answered";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), CloudErrorCode::internalError) << call;
            EXPECT_NE(std::string(error.what()).find("damaged record"), std::string::npos) << call;
            EXPECT_TRUE(error.requestIdentifier()) << call;
        }
    }
}

} // namespace
