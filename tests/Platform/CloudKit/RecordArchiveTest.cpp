/*
 * Checks the byte form in which the cloud keeps records: a record must come back equal, with its
 * system fields and unsaved changes, and damaged bytes must be refused. Beside the full decode
 * there are two shortcuts that work on the bytes themselves, one that reads a single text field
 * and one that rewrites an archive. They are held to the result of the full decode, or have to
 * decline and leave the work to it.
 */
#include "Platform/CloudKit/Server/RecordArchive.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::cloudkit;

namespace {
// A share with something in every part the tests look at: an owner with names and contact details,
// an invited guest, and a requester who has been denied. The guest and the denial are edits still
// pending, so the archive has to carry those as well.
Record sampleShare() {
    const ZoneID zone{"CoupleSpace", currentUserDefaultName};
    Record root("CoupleSpace", RecordID{"couple-space-root", zone});
    Record share = Record::makeShare(root);
    share.set(shareTitleKey, "Tandri");
    share.share().setURL("https://www.icloud.com/share/00ff");
    share.share().setStoredPublicPermission(ShareParticipantPermission::none);
    share.share().setStoredAllowsAccessRequests(true);
    ShareParticipant owner;
    owner.role = ShareParticipantRole::owner;
    owner.acceptanceStatus = ShareParticipantAcceptanceStatus::accepted;
    owner.permission = ShareParticipantPermission::readWrite;
    owner.userIdentity = {
        "_owner", {std::nullopt, "+100", "_owner"}, PersonNameComponents{"Ann", {}, "Lee", {}}};
    share.share().setParticipants({owner});
    share.share().setRequesters(
        {{{std::nullopt, std::nullopt, "_asker"}, {"_asker", {"a@example.com", {}, "_asker"}, {}}}});
    ShareParticipant invited;
    invited.userIdentity.userRecordName = "_guest";
    share.share().addParticipant(invited);
    share.share().denyRequesters(share.share().requesters());
    return share;
}
} // namespace

TEST(RecordArchiveTest, RecordsRoundTripLosslesslyWithSystemFieldsAndChanges) {
    const ZoneID zone{"CoupleSpace", currentUserDefaultName};
    Record record("EventMirror", RecordID{"m1", zone});
    record.setStoredField("title", std::string("Dinner"));
    // Negative and fractional, so neither the sign nor the half second may be lost.
    record.setStoredField("startDate", Date{-12.5});
    record.setStoredField("isAllDay", 1.0);
    record.setStoredField("avatar", Data{0, 255, 7});
    record.setStoredField("link", Reference{RecordID{"other", zone}});
    record.setStoredParent(Reference{RecordID{"couple-space-root", zone}});
    record.setShareReference(Reference{RecordID{"Share-1", zone}});
    record.setSystemFields({Date{1}, "_creator", Date{2}, "_editor", "42"});
    record.set("notes", std::string("changed"));
    record.remove("location");

    const Record back = unarchiveRecord(archiveRecord(record));
    EXPECT_EQ(back, record);
    // Only set and remove count as changes, not the stored setters. The keys come back sorted,
    // "location" before "notes" although it was touched later, and removing a field that never
    // existed is recorded too.
    EXPECT_EQ(back.changedKeys(), (std::vector<std::string>{"location", "notes"}));
    EXPECT_EQ(back.systemFields().creationDate, Date{1});
}

TEST(RecordArchiveTest, OneTextFieldIsReadInPlacePastFieldsOfEveryKind) {
    const ZoneID zone{"CoupleSpace", currentUserDefaultName};
    Record record("EventMirror", RecordID{"m1", zone});
    record.setStoredField("avatar", Data{0, 255, 7});
    record.setStoredField("endDate", Date{-12.5});
    record.setStoredField("isAllDay", 1.0);
    record.setStoredField("link", Reference{RecordID{"other", zone}});
    record.setStoredField("stableKey", std::string("key-1"));
    record.setStoredField("title", std::string(""));
    record.setStoredParent(Reference{RecordID{"couple-space-root", zone}});
    const Data archive = archiveRecord(record);
    // An empty text is found and differs from no text. A number, a reference and a missing key
    // give nothing; "zzz" sorts after the last key, and "stable" is only the beginning of one.
    const struct {
        const char* key;
        std::optional<std::string_view> text;
    } cases[] = {
        {"stableKey", "key-1"}, {"title", ""},         {"isAllDay", std::nullopt},
        {"link", std::nullopt}, {"zzz", std::nullopt}, {"stable", std::nullopt},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(archivedText(archive, one.key), one.text) << one.key;
        // The shortcut must agree with what the record itself answers.
        EXPECT_EQ(archivedText(archive, one.key), record.text(one.key)) << one.key;
    }
}

TEST(RecordArchiveTest, SharesRoundTripWithParticipantsRequestersAndPendingEdits) {
    const Record share = sampleShare();
    const Record back = unarchiveRecord(archiveRecord(share));
    EXPECT_EQ(back, share);
    ASSERT_TRUE(back.isShare());
    EXPECT_EQ(back.share().participants().size(), 2u);
    EXPECT_EQ(back.share().pendingChanges().deniedUserRecordNames, std::vector<std::string>{"_asker"});
    EXPECT_EQ(back.share().rootRecordID().recordName, "couple-space-root");
}

TEST(RecordArchiveTest, DamagedBytesAreRefused) {
    const Data good = archiveRecord(sampleShare());
    // No bytes, one stray byte, and a good archive without its last byte.
    std::vector<Data> damaged = {Data{}, Data{9}, Data(good.begin(), good.end() - 1)};
    Data trailing = good;
    // A byte left over after a complete record is damage as well.
    trailing.push_back(0);
    damaged.push_back(trailing);
    Data badKind = archiveRecord(Record("T", RecordID{"n", ZoneID{}}));
    badKind.back() = 7; // the share flag
    damaged.push_back(badKind);
    for (const auto& bytes : damaged) {
        EXPECT_THROW(unarchiveRecord(bytes), ArchiveDecodingError);
        // The same bytes, through the call that returns nothing instead of throwing.
        EXPECT_FALSE(recordFromArchive(bytes));
    }
    EXPECT_EQ(recordFromArchive(good), unarchiveRecord(good));
}

TEST(RecordArchiveTest, ARewriteInPlaceLeavesSharesAndUnsortedArchivesToADecode) {
    // An empty result is no error: it tells the caller to decode the archive and write it anew.
    EXPECT_FALSE(rewrittenArchive(archiveRecord(sampleShare()), {}));

    Record record("EventMirror", RecordID{"m1", ZoneID{"CoupleSpace", "_owner"}});
    record.set("a", std::string("first"));
    record.set("b", std::string("second"));
    const Data sorted = archiveRecord(record);
    // With nothing to rewrite, the bytes come back unchanged.
    EXPECT_EQ(rewrittenArchive(sorted, {}), sorted);
    // The changed keys "a" and "b" end the archive, before the two flags.
    Data unsorted = sorted;
    // Counted from the end, bytes one and two are the flags, three is "b" and five is "a". Both
    // keys are one letter long, so the swap leaves a readable archive whose keys are merely out of
    // order.
    std::swap(unsorted[unsorted.size() - 5], unsorted[unsorted.size() - 3]);
    EXPECT_FALSE(rewrittenArchive(unsorted, {}));
    // The full decode accepts the wrong order, and archiving again restores the sorted bytes.
    EXPECT_EQ(archiveRecord(unarchiveRecord(unsorted)), sorted);

    Data damaged = sorted;
    damaged.back() = 7; // the share flag
    // Damage throws, unlike the cases above, so a caller cannot take it for an archive that needs
    // a decode.
    EXPECT_THROW(rewrittenArchive(damaged, {}), ArchiveDecodingError);
    EXPECT_THROW(rewrittenArchive(Data(sorted.begin(), sorted.end() - 1), {}), ArchiveDecodingError);
}
