/*
 * Checks the database calls a device makes, from saving and fetching records to zone changes and
 * queries, against a whole server over each backend and the wire. The fixture adds one user with
 * one zone; tests save into it, keep the returned records or change tokens, and use them in later
 * calls. Failures come in two forms that the tests keep apart: per item, inside a result with a
 * partialFailure over it, or for the whole call, as a thrown CloudError.
 */
#include "CloudTestSupport.h"

using namespace cloudtest;

template <class Backend> class DatabaseContract : public CloudContract<Backend> {
protected:
    void SetUp() override {
        alice = this->addUser("alice");
        ZoneID zone = ownZone("CoupleSpace");
        saveZone(phone().privateCloudDatabase(), zone);
    }
    // Opens a new connection to the current server on each call. That is why tests call database()
    // again after restartCloud: a handle opened earlier was connected to the server before it.
    Container phone() { return this->device(alice); }
    Database database() { return phone().privateCloudDatabase(); }

    std::string alice;
    ZoneID zone = ownZone("CoupleSpace");
};
TYPED_TEST_SUITE(DatabaseContract, CloudCallBackends, BackendNames);

TYPED_TEST(DatabaseContract, FieldsKeepTheirKindsAndTheCloudStampsSystemFields) {
    auto database = this->database();
    Record record = makeRecord("EventMirror", "m1", this->zone);
    record.set("title", "Dinner");
    record.set("startDate", Date{1000});
    record.set("isAllDay", 1);
    record.set("payload", Data{0, 1, 2});
    // No record named root is saved in this test, so a reference and a parent may name a record
    // the zone does not hold.
    record.set("link", Reference{RecordID{"root", this->zone}});
    record.setParent(Reference{RecordID{"root", this->zone}});
    saveOne(database, record);

    const auto fetched = database.fetchRecords({record.recordID()});
    const Record& back = valueOf(fetched.records.find(record.recordID()));
    EXPECT_EQ(back.text("title"), "Dinner");
    EXPECT_EQ(back.date("startDate"), Date{1000});
    EXPECT_EQ(back.number("isAllDay"), 1.0);
    EXPECT_EQ(back.bytes("payload"), (Data{0, 1, 2}));
    EXPECT_EQ(back.reference("link"), (Reference{RecordID{"root", this->zone}}));
    EXPECT_EQ(back.parent(), (Reference{RecordID{"root", this->zone}}));
    // A mistyped read is told apart from a missing field.
    EXPECT_FALSE(back.text("startDate"));
    EXPECT_FALSE(back.date("title"));
    EXPECT_NE(back.value("title"), nullptr);
    // A fetched copy starts with no changed keys, which is what lets a later changedKeys save
    // write only the edits made to it.
    EXPECT_TRUE(back.changedKeys().empty());

    const auto& system = back.systemFields();
    EXPECT_EQ(system.creationDate, this->clock->now());
    EXPECT_EQ(system.modificationDate, this->clock->now());
    EXPECT_EQ(system.creatorUserRecordName, this->alice);
    EXPECT_EQ(system.lastModifiedUserRecordName, this->alice);
    EXPECT_TRUE(system.recordChangeTag);
    // The zone belongs to alice, but her own device gets the current-user placeholder back as its
    // owner and not her record name, so the ID equals the one she saved with.
    EXPECT_EQ(back.recordID().zoneID.ownerName, currentUserDefaultName);
}

TYPED_TEST(DatabaseContract, DesiredKeysLeaveOnlyThoseFieldsAndTheSystemFields) {
    auto database = this->database();
    Record record = makeRecord("EventMirror", "m1", this->zone);
    record.set("title", "Dinner");
    record.set("notes", "bring wine");
    saveOne(database, record);

    const auto fetched = database.fetchRecords({record.recordID()}, std::vector<std::string>{"title"});
    const Record& back = valueOf(fetched.records.find(record.recordID()));
    EXPECT_EQ(back.allKeys(), std::vector<std::string>{"title"});
    EXPECT_TRUE(back.systemFields().creationDate);
    // A desired key that the record lacks, such as zzz, is passed over without an error, and the
    // filter works on zone changes as it does on fetches.
    const auto changes =
        database.fetchZoneChanges(this->zone, std::nullopt, std::vector<std::string>{"zzz", "notes"});
    ASSERT_EQ(changes.changedRecords.size(), 1u);
    EXPECT_EQ(changes.changedRecords[0].allKeys(), std::vector<std::string>{"notes"});
    const auto both = database.fetchRecords({record.recordID()}, std::vector<std::string>{"title", "notes"});
    EXPECT_EQ(valueOf(both.records.find(record.recordID())).allKeys(),
              (std::vector<std::string>{"notes", "title"}));
}

TYPED_TEST(DatabaseContract, SavePoliciesDecideWhatAConcurrentSaveKeeps) {
    auto database = this->database();
    Record original = makeRecord("Note", "n1", this->zone);
    original.set("a", "1");
    original.set("b", "1");
    const Record base = saveOne(database, original);

    // Two copies of the same version, edited on two devices.
    Record first = base;
    first.set("a", "2");
    Record second = base;
    second.set("b", "2");
    saveOne(database, first, SavePolicy::ifServerRecordUnchanged);
    // second still carries the tag from base, but saving first has moved the stored record on, so
    // the if-unchanged check refuses it.
    const auto stale = database.modifyRecords({second}, {}, SavePolicy::ifServerRecordUnchanged, false);
    EXPECT_EQ(errorCodeOf(stale.saveResults.find(second.recordID())), CloudErrorCode::serverRecordChanged);

    // The same stale copy goes through here, because changedKeys writes only b, the field edited
    // since base. The stored a stays 2, where writing the whole copy would have set it back to 1.
    const Record merged = saveOne(database, second, SavePolicy::changedKeys);
    EXPECT_EQ(merged.text("a"), "2");
    EXPECT_EQ(merged.text("b"), "2");

    // allKeys writes the record as a whole: a and b, which the replacement does not have, are gone
    // afterwards, and the missing change tag does not stop the save.
    Record replacement = makeRecord("Note", "n1", this->zone);
    replacement.set("c", "3");
    const Record replaced = saveOne(database, replacement, SavePolicy::allKeys);
    EXPECT_EQ(replaced.allKeys(), std::vector<std::string>{"c"});

    // A new client record whose ID exists is a conflict under if-unchanged.
    const Record fresh = makeRecord("Note", "n1", this->zone);
    const auto clash = database.modifyRecords({fresh}, {}, SavePolicy::ifServerRecordUnchanged, false);
    EXPECT_EQ(errorCodeOf(clash.saveResults.find(fresh.recordID())), CloudErrorCode::serverRecordChanged);
}

TYPED_TEST(DatabaseContract, AtomicSavesFailTheirZoneTogether) {
    auto database = this->database();
    const Record existing = saveOne(database, makeRecord("Note", "taken", this->zone));
    // The good record has a different name in each pass, so neither fetch can see what the other
    // pass saved. It stands before the clash in the batch, which means that an atomic failure has
    // to reach back to an earlier item.
    for (const bool atomically : {true, false}) {
        SCOPED_TRACE(atomically ? "atomic" : "not atomic");
        Record clash = makeRecord("Note", "taken", this->zone);
        Record good = makeRecord("Note", atomically ? "good-atomic" : "good", this->zone);
        const auto result =
            database.modifyRecords({good, clash}, {}, SavePolicy::ifServerRecordUnchanged, atomically);
        EXPECT_EQ(errorCodeOf(result.saveResults.find(clash.recordID())),
                  CloudErrorCode::serverRecordChanged);
        ASSERT_TRUE(result.overallError);
        EXPECT_EQ(result.overallError->code(), CloudErrorCode::partialFailure);
        const auto fetched = database.fetchRecords({good.recordID()});
        if (atomically) {
            // The good record fails only because of its neighbour, so it gets batchRequestFailed
            // and not the conflict itself. Both items then count as partial errors, two against
            // the one of the other pass.
            EXPECT_EQ(errorCodeOf(result.saveResults.find(good.recordID())),
                      CloudErrorCode::batchRequestFailed);
            EXPECT_EQ(errorCodeOf(fetched.records.find(good.recordID())), CloudErrorCode::unknownItem);
            EXPECT_EQ(result.overallError->partialErrors().size(), 2u);
        } else {
            EXPECT_TRUE(valueOf(result.saveResults.find(good.recordID())).systemFields().recordChangeTag);
            EXPECT_EQ(result.overallError->partialErrors().size(), 1u);
        }
    }
}

TYPED_TEST(DatabaseContract, RefusesARecordIDTwiceInOneModification) {
    auto database = this->database();
    const Record record = makeRecord("Note", "n1", this->zone);
    // The zone's owner is written as alice's record name here and as the current-user placeholder
    // in record. Both mean the same zone, so the duplicate check has to see through the two
    // spellings.
    const Record placeholderTwin = makeRecord("Note", "n1", ZoneID{"CoupleSpace", this->alice});
    EXPECT_EQ(thrownCode([&] {
                  database.modifyRecords({record, record}, {}, SavePolicy::changedKeys, false);
              }),
              CloudErrorCode::invalidArguments);
    EXPECT_EQ(thrownCode([&] {
                  database.modifyRecords({record}, {record.recordID()}, SavePolicy::changedKeys, false);
              }),
              CloudErrorCode::invalidArguments);
    EXPECT_EQ(thrownCode([&] {
                  database.modifyRecords({record, placeholderTwin}, {}, SavePolicy::changedKeys, false);
              }),
              CloudErrorCode::invalidArguments);
}

TYPED_TEST(DatabaseContract, AnOversizeRecordAnswersInvalidArgumentsAndLeavesTheZoneUnchanged) {
    // The fixture's zone was saved before the restart and is still there, since the new server
    // opens the same storage. Only the record limit changes, to 64.
    auto configuration = this->configuration;
    configuration.maximumRecordSize = 64;
    this->restartCloud(configuration);
    auto database = this->database();
    const auto before = database.fetchZoneChanges(this->zone, std::nullopt);

    // The service counts the name and the type with the fields.
    const struct {
        const char* oversize;
        std::string type, name, body;
    } cases[] = {
        {"a field", "Note", "big", std::string(100, 'x')},
        {"the name", "Note", std::string(100, 'n'), ""},
        {"the type", std::string(100, 't'), "big", ""},
    };
    // Each case puts 100 characters in one part and keeps the others short, for example type Note
    // (4) and name big (3) beside the long body, so that part alone takes the record over 64.
    for (const auto& [oversize, type, name, body] : cases) {
        Record big = makeRecord(type, name, this->zone);
        big.set("body", body);
        const auto result = database.modifyRecords({big}, {}, SavePolicy::changedKeys, false);
        EXPECT_EQ(errorCodeOf(result.saveResults.find(big.recordID())), CloudErrorCode::invalidArguments)
            << oversize;
        EXPECT_EQ(errorCodeOf(database.fetchRecords({big.recordID()}).records.find(big.recordID())),
                  CloudErrorCode::unknownItem)
            << oversize;
    }
    const auto after = database.fetchZoneChanges(this->zone, before.changeToken);
    EXPECT_TRUE(after.changedRecords.empty());
}

TYPED_TEST(DatabaseContract, FetchAnswersPerIDAndListsTheFailuresInThePartialFailure) {
    auto database = this->database();
    const Record present = saveOne(database, makeRecord("Note", "present", this->zone));
    const RecordID missing{"missing", this->zone};
    const RecordID elsewhere{"x", ownZone("NoSuchZone")};
    // One call mixes three outcomes: a hit, a name absent from an existing zone and a zone that
    // does not exist. The two failures have different codes, and the partial errors list just
    // those two.
    const auto result = database.fetchRecords({present.recordID(), missing, elsewhere});
    EXPECT_EQ(valueOf(result.records.find(present.recordID())).recordID(), present.recordID());
    EXPECT_EQ(errorCodeOf(result.records.find(missing)), CloudErrorCode::unknownItem);
    EXPECT_EQ(errorCodeOf(result.records.find(elsewhere)), CloudErrorCode::zoneNotFound);
    ASSERT_TRUE(result.overallError);
    EXPECT_EQ(result.overallError->partialErrors().size(), 2u);
    EXPECT_TRUE(result.overallError->requestIdentifier().value_or(std::nullopt));
}

TYPED_TEST(DatabaseContract, DeletingAMissingRecordAnswersUnknownItem) {
    auto database = this->database();
    const Record record = saveOne(database, makeRecord("Note", "n1", this->zone));
    const RecordID missing{"never", this->zone};
    const auto result =
        database.modifyRecords({}, {record.recordID(), missing}, SavePolicy::changedKeys, false);
    EXPECT_TRUE(std::holds_alternative<Done>(*result.deleteResults.find(record.recordID())));
    EXPECT_EQ(errorCodeOf(result.deleteResults.find(missing)), CloudErrorCode::unknownItem);
    EXPECT_EQ(errorCodeOf(database.fetchRecords({record.recordID()}).records.find(record.recordID())),
              CloudErrorCode::unknownItem);
}

TYPED_TEST(DatabaseContract, AMissingZoneAnswersZoneNotFoundOnEveryOperation) {
    auto database = this->database();
    const ZoneID missing = ownZone("Gone");
    const Record record = makeRecord("Note", "n1", missing);
    // Calls that work on items put zoneNotFound in the result of each item, here under a
    // partialFailure. The query and the change fetch have no items to answer for and throw it
    // instead.
    const auto save = database.modifyRecords({record}, {}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(save.saveResults.find(record.recordID())), CloudErrorCode::zoneNotFound);
    EXPECT_EQ(save.overallError->code(), CloudErrorCode::partialFailure);
    const auto remove = database.modifyRecords({}, {record.recordID()}, SavePolicy::changedKeys, false);
    EXPECT_EQ(errorCodeOf(remove.deleteResults.find(record.recordID())), CloudErrorCode::zoneNotFound);
    EXPECT_EQ(errorCodeOf(database.fetchRecords({record.recordID()}).records.find(record.recordID())),
              CloudErrorCode::zoneNotFound);
    EXPECT_EQ(thrownCode([&] {
                  database.perform(Query{"Note", {}}, missing);
              }),
              CloudErrorCode::zoneNotFound);
    EXPECT_EQ(thrownCode([&] { database.fetchZoneChanges(missing, std::nullopt); }),
              CloudErrorCode::zoneNotFound);
    const auto zones = database.modifyRecordZones({}, {missing});
    EXPECT_EQ(errorCodeOf(zones.deleteResults.find(missing)), CloudErrorCode::zoneNotFound);
}

TYPED_TEST(DatabaseContract, ZonesListInStoreOrderAndSavingAnExistingZoneChangesNothing) {
    auto database = this->database();
    saveOne(database, makeRecord("Note", "kept", this->zone));
    // Taken before the zone is saved again. If that save recreated the zone, this token would be
    // refused as expired below; if it touched the records, they would appear as changes.
    const auto token = database.fetchZoneChanges(this->zone, std::nullopt).changeToken;
    saveZone(database, ownZone("OwnDevices"));
    saveZone(database, this->zone);
    const auto zones = database.fetchAllRecordZones();
    ASSERT_TRUE(zones);
    std::vector<std::string> listed;
    for (const auto& zone : *zones)
        listed.push_back(zone.zoneID.zoneName);
    EXPECT_EQ(listed, (std::vector<std::string>{defaultZoneName, "CoupleSpace", "OwnDevices"}));
    EXPECT_TRUE(database.fetchZoneChanges(this->zone, token).changedRecords.empty());
    EXPECT_EQ(errorCodeOf(database.modifyRecordZones({}, {ZoneID{}}).deleteResults.find(ZoneID{})),
              CloudErrorCode::invalidArguments);
}

TYPED_TEST(DatabaseContract, DeletingAZoneRemovesItsRecordsAndExpiresItsTokens) {
    auto database = this->database();
    const Record record = saveOne(database, makeRecord("Note", "n1", this->zone));
    const auto token = database.fetchZoneChanges(this->zone, std::nullopt).changeToken;
    const auto deleted = database.modifyRecordZones({}, {this->zone});
    EXPECT_FALSE(deleted.overallError);
    // The same token is refused in two ways: with zoneNotFound while the zone is gone, and with
    // changeTokenExpired once a zone of that name exists again. After the second, a fetch without
    // a token still works and starts from the new zone's beginning, as the last fetch here shows.
    EXPECT_EQ(thrownCode([&] { database.fetchZoneChanges(this->zone, token); }),
              CloudErrorCode::zoneNotFound);

    saveZone(database, this->zone);
    EXPECT_EQ(thrownCode([&] { database.fetchZoneChanges(this->zone, token); }),
              CloudErrorCode::changeTokenExpired);
    EXPECT_EQ(errorCodeOf(database.fetchRecords({record.recordID()}).records.find(record.recordID())),
              CloudErrorCode::unknownItem);
    EXPECT_TRUE(database.fetchZoneChanges(this->zone, std::nullopt).changedRecords.empty());

    // The zone made again counts on from before: the old copy's change tag matches nothing.
    saveOne(database, makeRecord("Note", "n1", this->zone));
    // Both versions of n1 are the first save in their zone. If the counter began again with the
    // new zone, they could end up with equal tags, and the stale copy would pass the if-unchanged
    // check.
    const auto stale = database.modifyRecords({record}, {}, SavePolicy::ifServerRecordUnchanged, false);
    EXPECT_EQ(errorCodeOf(stale.saveResults.find(record.recordID())), CloudErrorCode::serverRecordChanged);
}

TYPED_TEST(DatabaseContract, ZoneChangesCollapseVersionsAndResumeFromTheirToken) {
    auto database = this->database();
    for (const char* name : {"a", "b", "c"})
        saveOne(database, makeRecord("Note", name, this->zone));
    const auto scratch = database.fetchZoneChanges(this->zone, std::nullopt);
    EXPECT_EQ(names(scratch.changedRecords), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(scratch.deletedRecords.empty());

    // Since the token, a is saved twice and answers once with its last value, b is deleted, d is
    // new, and e is made and deleted. e is reported as deleted although no earlier fetch had shown
    // it, so a client must accept deletions of names it does not know.
    Record a = makeRecord("Note", "a", this->zone);
    a.set("v", "1");
    saveOne(database, a);
    a.set("v", "2");
    saveOne(database, a);
    database.modifyRecords({}, {RecordID{"b", this->zone}}, SavePolicy::changedKeys, false);
    saveOne(database, makeRecord("Comment", "d", this->zone));
    saveOne(database, makeRecord("Note", "e", this->zone));
    database.modifyRecords({}, {RecordID{"e", this->zone}}, SavePolicy::changedKeys, false);

    // The token's bytes are its archive: a copy resumes as well as the original.
    const ServerChangeToken archived{scratch.changeToken.bytes};
    const auto delta = database.fetchZoneChanges(this->zone, archived);
    EXPECT_EQ(names(delta.changedRecords), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(delta.changedRecords[0].text("v"), "2");
    EXPECT_EQ(delta.deletedRecords, (std::vector<DeletedRecord>{{RecordID{"b", this->zone}, "Note"},
                                                                {RecordID{"e", this->zone}, "Note"}}));
    const auto quiet = database.fetchZoneChanges(this->zone, delta.changeToken);
    EXPECT_TRUE(quiet.changedRecords.empty());
    EXPECT_TRUE(quiet.deletedRecords.empty());
}

TYPED_TEST(DatabaseContract, TokensSurviveARestartOfTheCloud) {
    auto database = this->database();
    saveOne(database, makeRecord("Note", "a", this->zone));
    const auto token = database.fetchZoneChanges(this->zone, std::nullopt).changeToken;
    // The new server must accept a token that the old one issued, so nothing needed to check it
    // may live only in the old server's memory. The answer is b alone: a lies before the token.
    this->restartCloud();
    auto restarted = this->database();
    saveOne(restarted, makeRecord("Note", "b", this->zone));
    EXPECT_EQ(names(restarted.fetchZoneChanges(this->zone, token).changedRecords),
              std::vector<std::string>{"b"});
}

TYPED_TEST(DatabaseContract, ATokenOfAnotherZoneOrGarbageIsRefused) {
    auto database = this->database();
    saveZone(database, ownZone("Other"));
    // A well-formed token of another zone gets the same invalidArguments as meaningless bytes,
    // unlike the token of a zone deleted and made again, which answers changeTokenExpired.
    const auto otherToken = database.fetchZoneChanges(ownZone("Other"), std::nullopt).changeToken;
    EXPECT_EQ(thrownCode([&] { database.fetchZoneChanges(this->zone, otherToken); }),
              CloudErrorCode::invalidArguments);
    EXPECT_EQ(thrownCode([&] {
                  database.fetchZoneChanges(this->zone, ServerChangeToken{Data{9, 9, 9}});
              }),
              CloudErrorCode::invalidArguments);
}

TYPED_TEST(DatabaseContract, QueriesMatchTextFieldsAndPageWithCursors) {
    auto configuration = this->configuration;
    configuration.queryPageSize = 2;
    this->restartCloud(configuration);
    auto database = this->database();
    for (int i = 0; i < 5; ++i) {
        Record record = makeRecord("EventMirror", "m" + std::to_string(i), this->zone);
        // The remainder by 3 gives m0 to m4 the keys k0, k1, k2, k0, k1.
        record.set("stableKey", "k" + std::to_string(i % 3));
        saveOne(database, record);
    }
    Record numeric = makeRecord("EventMirror", "m9", this->zone);
    numeric.set("stableKey", 0.0);
    saveOne(database, numeric);
    saveOne(database, makeRecord("EventComment", "c1", this->zone));

    const auto all = [&](const QueryPredicate& predicate, std::optional<std::size_t> limit = std::nullopt) {
        return queriedNames(database, Query{"EventMirror", predicate}, this->zone, limit);
    };
    // m9 holds a number in stableKey. It is left out of notEquals as well as equals, so a text
    // comparison matches only records with text in the field; matchingAll still returns it. A list
    // with no values matches nothing.
    struct Case {
        QueryPredicate predicate;
        std::vector<std::string> expected;
    } cases[] = {
        {QueryPredicate::equals("stableKey", "k1"), {"m1", "m4"}},
        {QueryPredicate::notEquals("stableKey", "k1"), {"m0", "m2", "m3"}},
        {QueryPredicate::in("stableKey", {"k0", "k2"}), {"m0", "m2", "m3"}},
        {QueryPredicate::in("stableKey", {}), {}},
        {QueryPredicate::matchingAll(), {"m0", "m1", "m2", "m3", "m4", "m9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(all(c.predicate), c.expected);

    const auto firstPage = database.perform(Query{"EventMirror", {}}, this->zone);
    EXPECT_EQ(firstPage.matchResults.items.size(), 2u);
    EXPECT_TRUE(firstPage.cursor);
    // A limit below the page size shortens the page: 1 instead of 2. Following the cursors, the
    // six mirrors then take at least six pages, and the total shows that none was lost or
    // repeated.
    const auto single = database.perform(Query{"EventMirror", {}}, this->zone, std::nullopt, 1);
    EXPECT_EQ(single.matchResults.items.size(), 1u);
    EXPECT_EQ(all(QueryPredicate::matchingAll(), 1).size(), 6u);
}

// The first query of a field by value scans the zone and has the field
// indexed; the queries after it read the index and answer the same, pages and
// all, while records gain, change, lose and lack the field.
TYPED_TEST(DatabaseContract, QueriesByValueAnswerFromTheFieldsIndexAsFromAScan) {
    auto configuration = this->configuration;
    configuration.queryPageSize = 2;
    this->restartCloud(configuration);
    auto database = this->database();
    const auto mirror = [&](const std::string& name, const std::optional<std::string>& key) {
        return mirrorWithKey(name, this->zone, key);
    };
    for (const auto& record : {mirror("m0", "k0"), mirror("m1", "k1"), mirror("m2", "k2"), mirror("m3", "k0"),
                               mirror("m4", "k1"), mirror("m5", std::nullopt)})
        saveOne(database, record);
    Record comment = makeRecord("EventComment", "c0", this->zone);
    comment.set("stableKey", "k0");
    saveOne(database, comment);

    // The two lists are the answers around the edits made further down. In before, m5 appears
    // nowhere because it has no stableKey, and c0 is missing although it holds k0 because it is of
    // another type.
    struct Case {
        QueryPredicate predicate;
        std::optional<std::size_t> limit;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {QueryPredicate::equals("stableKey", "k1"), std::nullopt, {"m1", "m4"}, {"m4", "m6"}},
        {QueryPredicate::in("stableKey", {"k2", "k0"}),
         std::nullopt,
         {"m0", "m2", "m3"},
         {"m0", "m1", "m2", "m5"}},
        {QueryPredicate::in("stableKey", {"k0", "k1", "k2"}),
         1,
         {"m0", "m1", "m2", "m3", "m4"},
         {"m0", "m1", "m2", "m4", "m5", "m6"}},
        {QueryPredicate::equals("stableKey", ""), std::nullopt, {}, {"m7"}},
        {QueryPredicate::notEquals("stableKey", "k1"),
         std::nullopt,
         {"m0", "m2", "m3"},
         {"m0", "m1", "m2", "m5", "m7"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queriedNames(database, Query{"EventMirror", c.predicate}, this->zone, c.limit), c.before)
            << testing::PrintToString(c.predicate.values);
    // Looks beneath the server at the same storage to prove that the index exists; without this,
    // answers from repeated scans would pass too. The key names alice's record name, under which
    // her private zone is stored, and not the placeholder.
    auto store = this->backend.openStore(this->directory.path());
    store->read([&](CloudStoreTransaction& transaction) {
        EXPECT_TRUE(transaction.indexesText(ZoneKey{containerID, this->alice, "CoupleSpace"}, "EventMirror",
                                            "stableKey"));
    });

    // m1 moves from k1 to k2, m5 gains k0 and m6 arrives with k1, while m3 loses its k0 by
    // deletion. So k1 goes from m1 and m4 to m4 and m6, and k0 or k2 from m0, m2 and m3 to m0, m1,
    // m2 and m5.
    saveOne(database, mirror("m1", "k2"));
    saveOne(database, mirror("m5", "k0"));
    saveOne(database, mirror("m6", "k1"));
    saveOne(database, mirror("m7", ""));
    ASSERT_FALSE(database.modifyRecords({}, {RecordID{"m3", this->zone}}, SavePolicy::changedKeys, false)
                     .overallError);
    for (const auto& c : cases)
        EXPECT_EQ(queriedNames(database, Query{"EventMirror", c.predicate}, this->zone, c.limit), c.after)
            << testing::PrintToString(c.predicate.values);
}

TYPED_TEST(DatabaseContract, NamesAreDataNeverPathsOrSQL) {
    auto database = this->database();
    // Each string tries something different: path separators, SQL quoting, an embedded NUL, sheer
    // length, and format specifiers with a backslash and four-byte UTF-8. The third is given its
    // length of 10 because a plain literal would stop at the NUL after three characters.
    const std::string strange[] = {
        "a/b/../../c",
        "it's \"quoted\"; DROP TABLE records; --",
        std::string("nul\0inside", 10),
        std::string(5000, 'n'),
        "%s %n \\ \xF0\x9F\x98\x80",
    };
    for (const auto& name : strange) {
        const ZoneID zone = ownZone(name);
        saveZone(database, zone);
        // The one string serves as zone name, record type, record name, field key and value, so
        // each place where a name is stored or looked up meets it.
        Record record = makeRecord(name, name, zone);
        record.set(name, name);
        saveOne(database, record);
        const auto changes = database.fetchZoneChanges(zone, std::nullopt);
        ASSERT_EQ(changes.changedRecords.size(), 1u);
        EXPECT_EQ(changes.changedRecords[0].recordID(), record.recordID());
        EXPECT_EQ(changes.changedRecords[0].recordType(), name);
        EXPECT_EQ(changes.changedRecords[0].text(name), name);
        EXPECT_EQ(
            valueOf(database.fetchRecords({record.recordID()}).records.find(record.recordID())).text(name),
            name);
    }
    const auto zones = *database.fetchAllRecordZones();
    // The 2 stands for the default zone and the fixture's CoupleSpace, which with the five strange
    // names makes seven. The last zone listed is the last one saved.
    EXPECT_EQ(zones.size(), 2 + std::size(strange));
    EXPECT_EQ(zones.back().zoneID.zoneName, strange[std::size(strange) - 1]);
}
