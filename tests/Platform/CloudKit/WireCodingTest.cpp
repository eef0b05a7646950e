/*
 * Checks that errors and records come through the wire encoding intact, and that CloudWireService
 * refuses damaged requests and goes by the identity handed to answer. For the coding tests,
 * roundTrip writes an error to bytes and reads it back, and nested builds partial failures of a
 * chosen depth to feed it. The service tests put a CloudWireService in front of the fixture's
 * server and talk to it through a WireCloudConnection. The function given to that connection takes
 * the place of the network: it either keeps the request or passes it straight to the service.
 */
#include "Platform/CloudKit/Network/WireCoding.h"

#include "CloudTestSupport.h"
#include "Platform/CloudKit/Server/RecordArchive.h"

using namespace cloudtest;

namespace {

CloudError roundTrip(const CloudError& error) {
    ByteWriter writer;
    wire::writeError(writer, error);
    // Held in a local declared before the reader, so the bytes stay alive for as long as they are
    // read.
    const Data bytes = writer.take();
    ByteReader reader(bytes);
    CloudError read = wire::readError(reader);
    // Without this, bytes left unread would go unnoticed, since the error returned could still
    // look right.
    reader.expectEnd();
    return read;
}

// Nests partial failures `depth` levels deep.
CloudError nested(int depth) {
    CloudError error(CloudErrorCode::zoneBusy);
    // Each turn makes the error so far the single item of a new partial failure: nested(0) is the
    // bare zoneBusy, nested(1) one partial failure around it, nested(4) four.
    for (int level = 0; level < depth; ++level)
        error = CloudError::partialFailure({{std::string("level"), error}});
    return error;
}

} // namespace

TEST(WireCodingTest, AnErrorKeepsItsCodeUserInfoAndPerItemErrorsAcrossTheWire) {
    CloudError changed(CloudErrorCode::serverRecordChanged, "The record was changed.");
    changed.setServerErrorDescription("record changed on the server");
    changed.setRequestIdentifier("6F0A1E2B-0000-4000-8000-000000000001");
    changed.setUserInfo("CKRetryAfter", std::int64_t{30});
    const RecordID recordID{"event-1", ZoneID{"Couple", "_alice"}};
    // The items are a record, a zone and a plain string, so three kinds of item identifier cross
    // the wire, and the last carries a partial failure of its own.
    CloudError partial =
        CloudError::partialFailure({{recordID, changed},
                                    {ZoneID{"Gone", "_bob"}, CloudError(CloudErrorCode::zoneNotFound)},
                                    {std::string("https://x/share/abc"), nested(1)}});
    partial.setRequestIdentifier("6F0A1E2B-0000-4000-8000-000000000002");

    const CloudError read = roundTrip(partial);

    EXPECT_EQ(read.code(), CloudErrorCode::partialFailure);
    EXPECT_EQ(read.userInfo(), partial.userInfo());
    ASSERT_EQ(read.partialErrors().size(), 3u);
    EXPECT_EQ(read.partialErrors()[0].item, ItemID{recordID});
    EXPECT_EQ(read.partialErrors()[0].error.userInfo(), changed.userInfo());
    EXPECT_EQ(read.partialErrors()[1].item, (ItemID{ZoneID{"Gone", "_bob"}}));
    // nested(1) wraps zoneBusy once, so exactly one inner error has to be left.
    EXPECT_EQ(read.partialErrors()[2].error.partialErrors().size(), 1u);
    EXPECT_EQ(read.description(), partial.description());
}

TEST(WireCodingTest, ARecordWrittenInPlaceHasTheBytesOfItsArchiveWhateverItsLength) {
    // One byte of length, two, three; the zone around it shares its texts apart from the record's.
    const ZoneID zone{"CoupleSpace", "_owner"};
    for (const std::size_t noteLength : {std::size_t{10}, std::size_t{1000}, std::size_t{20000}}) {
        Record record("EventMirror", RecordID{"m1", zone});
        record.set("notes", std::string(noteLength, 'n'));
        record.set("link", Reference{RecordID{"root", zone}});
        ByteWriter inPlace;
        ByteWriter copied;
        // Both writers get the same sequence of zone, record, zone. They differ in how the record
        // gets in: written directly, or archived apart and then added as one piece of data.
        for (auto* writer : {&inPlace, &copied}) {
            writeZoneID(*writer, zone);
            if (writer == &inPlace)
                wire::writeRecord(*writer, record);
            else
                writer->data(archiveRecord(record));
            // Repeats the texts of the first zone, so the bytes match only if writing the record
            // in place leaves the sharing of texts around it undisturbed.
            writeZoneID(*writer, zone);
        }
        EXPECT_EQ(inPlace.bytes(), copied.bytes()) << noteLength;
        const Data bytes = inPlace.take();
        ByteReader reader(bytes);
        // Reads follow the order of the writes. This zone has to be consumed before the record
        // begins, though its value is not compared.
        readZoneID(reader);
        EXPECT_EQ(wire::readRecord(reader), record);
        EXPECT_EQ(readZoneID(reader), zone);
    }
}

TEST(WireCodingTest, ErrorsNestedBeyondAFewLevelsAreRefused) {
    // Four levels pass and six are refused; five is not tried, so the exact limit is left open
    // here.
    EXPECT_NO_THROW(roundTrip(nested(4)));
    EXPECT_THROW(roundTrip(nested(6)), ArchiveDecodingError);
}

class WireServiceTest : public CloudContract<MemoryBackend> {};

TEST_F(WireServiceTest, ACutOffRequestIsRefusedWholeAndChangesNothing) {
    const std::string alice = addUser("alice");
    server->registerDevice(alice, "alice-phone");
    CloudWireService service(server);
    Data request;
    // Keeps the encoded request and then fails, so the server has not seen the call when its bytes
    // are cut up below.
    WireCloudConnection capture([&](WireCall, const Data& bytes, const CallOptions&) -> Data {
        request = bytes;
        throw CloudError(CloudErrorCode::networkUnavailable);
    });
    const Caller caller{containerID, alice, "alice-phone"};
    EXPECT_THROW(capture.modifyRecordZones(caller, DatabaseScope::privateDatabase,
                                           {RecordZone{ownZone("Couple")}}, {}, {}),
                 CloudError);
    ASSERT_FALSE(request.empty());

    // Takes each proper prefix, from no bytes to one short of the whole, so the cut falls at each
    // possible place in the request.
    for (std::size_t length = 0; length < request.size(); ++length) {
        const Data cut(request.begin(), request.begin() + std::ptrdiff_t(length));
        EXPECT_THROW(service.answer(cut, {alice, "alice-phone"}, CancellationToken::none()),
                     ArchiveDecodingError)
            << "cut to " << length << " bytes";
    }
    // A single byte too many is refused as well, so reading a complete request is not enough: it
    // must also end there.
    Data longer = request;
    longer.push_back(0);
    EXPECT_THROW(service.answer(longer, {alice, "alice-phone"}, CancellationToken::none()),
                 ArchiveDecodingError);
    // Had one of the damaged requests been carried out, "Couple" would stand beside the default
    // zone and the count would be 2.
    EXPECT_TRUE(device(alice).privateCloudDatabase().fetchAllRecordZones()->size() == 1u)
        << "only the default zone";
}

TEST_F(WireServiceTest, TheCallerIsTheAuthenticatedDeviceWhateverTheConnectionWasToldToBe) {
    const std::string alice = addUser("alice");
    const std::string bob = addUser("bob");
    server->registerDevice(alice, "alice-phone");
    // A zone that exists but belongs to bob: finding it would show that the claim was believed.
    saveZone(device(bob).privateCloudDatabase(), ownZone("BobsOwn"));
    auto service = std::make_shared<CloudWireService>(server);
    // A device that claims to be bob is still alice, whose credentials it holds.
    Container claimsBob(std::make_shared<WireCloudConnection>(
                            [service, alice](WireCall, const Data& request, const CallOptions& options) {
                                // The identity passed here is fixed to alice while the session
                                // below names bob, and the service has to go by this one.
                                return service->answer(request, {alice, "alice-phone"}, options.cancellation);
                            }),
                        containerID, DeviceSession{bob, "bob-phone"});

    EXPECT_EQ(claimsBob.fetchUserRecordID()->recordName, alice);
    EXPECT_EQ(thrownCode([&] {
                  claimsBob.privateCloudDatabase().fetchZoneChanges(ZoneID{"BobsOwn", bob}, std::nullopt);
              }),
              CloudErrorCode::zoneNotFound);
}
