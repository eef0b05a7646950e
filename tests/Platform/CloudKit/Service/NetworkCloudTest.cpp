/*
 * Exercises the cloud over real TLS connections, from enrolment to shared zones and pushes, and
 * then under misuse and failure. The tests fall into three fixtures on the same rig: one with the
 * usual limits, one with small caps for hostile input, and one with a very low call rate. Most of
 * them make a call and compare the error code it throws, where no code means that the call
 * succeeded. Server and clients share this process, so the tests can also look at the server's own
 * sockets and log.
 */
#include "Platform/CloudKit/Service/NetworkCloudRig.h"

#include <arpa/inet.h>
#include <filesystem>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cloudtest;

namespace {

// A plain TCP connection to the server, for what no well-behaved client sends.
class RawSocket {
public:
    explicit RawSocket(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Only the outcome of connecting is kept. The kernel completes a connection before the
        // server accepts it, so true says nothing of what the server did with it.
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawSocket() { ::close(socket_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    bool connected() const { return connected_; }
    // The odd cast and negation quiet the compiler's warning about an unused result; a short or
    // failed write is ignored.
    void send(std::string_view bytes) { (void)!::write(socket_, bytes.data(), bytes.size()); }

private:
    int socket_;
    bool connected_ = false;
};

// The sockets of this process that the server on the port accepted.
std::vector<int> acceptedSockets(int port) {
    std::vector<int> sockets;
    // The server runs in this process, so its sockets are among the process's own descriptors,
    // which Linux lists here by number.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int socket = std::stoi(entry.path().filename().string());
        sockaddr_in local{}, peer{};
        socklen_t length = sizeof local;
        // Fails for descriptors that are not sockets, which drops files and pipes. The local port
        // separates the two ends of a connection: the server's end has the server's port as its
        // own, the client's end has it as its peer's.
        if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        // The call above overwrote the length, so it is set again for the second address.
        length = sizeof peer;
        // A listening socket has no peer, so the call fails for it and only accepted connections
        // remain.
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            sockets.push_back(socket);
    }
    return sockets;
}

// Returns the code of the CloudError that the call throws, or nothing if it returns. Other
// exceptions pass through and fail the test. The description is written only when there is an
// error, so a string used twice keeps its older text if the second call succeeds.
std::optional<CloudErrorCode> codeOf(const std::function<void()>& call, std::string* description = nullptr) {
    try {
        call();
    } catch (const CloudError& error) {
        if (description)
            *description = error.localizedDescription();
        return error.code();
    }
    return std::nullopt;
}

} // namespace

class NetworkCloudEndToEnd : public NetworkCloudRig {};

TEST_F(NetworkCloudEndToEnd, TwoEnrolledDevicesShareAZoneAndHearEachOthersChangesByPush) {
    auto alice = enrolNew("alice");
    auto bob = enrolNew("bob");
    Container aliceCloud = alice.container();
    Container bobCloud = bob.container();
    EXPECT_EQ(aliceCloud.fetchUserRecordID()->recordName, alice.enrolment.userRecordName);
    EXPECT_EQ(aliceCloud.accountStatus().status, AccountStatus::available);

    const ZoneID couple = ownZone("Couple");
    saveZone(aliceCloud.privateCloudDatabase(), couple);
    Record root = makeRecord("Space", "root", couple);
    Record share = Record::makeShare(root);
    // Bob is looked up by the address he was enrolled with, and the participant found is added to
    // the share before it is saved.
    share.share().addParticipant(
        valueOf(bobCloud.fetchShareParticipants({{std::string("bob@example.org"), {}, {}}})
                    .participants.find({std::string("bob@example.org"), {}, {}})));
    const auto savedShare = saved(aliceCloud.privateCloudDatabase().modifyRecords(
                                      {root, share}, {}, SavePolicy::ifServerRecordUnchanged, true),
                                  share.recordID());
    const auto metadata = bobCloud.fetchShareMetadata(*savedShare.share().url());
    ASSERT_TRUE(metadata);
    ASSERT_FALSE(bobCloud.acceptShares({*metadata}).overallError);
    // Without this subscription the change below would queue no push, and the waiting thread would
    // have nothing to end its wait.
    bobCloud.sharedCloudDatabase().modifySubscriptions(
        {CloudSubscription::database("shared-changes", NotificationInfo{.shouldSendContentAvailable = true})},
        {});

    std::vector<json::Json> heard;
    // The call blocks until a push is there, hence its own thread. It does not matter whether the
    // save comes before or after the wait begins, since a queued push is handed out as well. The
    // result is read only after the join.
    std::thread waiting([&] { heard = bobCloud.takePushNotifications(); });
    Record event = makeRecord("Event", "dinner", couple);
    event.set("title", std::string("Dinner"));
    // The event hangs below the shared root, which makes it part of what Bob sees.
    event.setParent(Reference{root.recordID()});
    saveOne(aliceCloud.privateCloudDatabase(), event);
    waiting.join();

    EXPECT_FALSE(heard.empty()) << "the wait ends with the push";
    // To Bob the zone belongs to Alice, so he names it with her user name.
    const ZoneID sharedCouple{"Couple", alice.enrolment.userRecordName};
    // Without a change token the fetch starts from the beginning, so the root and the share come
    // along with the new event.
    const auto changes = bobCloud.sharedCloudDatabase().fetchZoneChanges(sharedCouple, std::nullopt);
    auto changed = names(changes.changedRecords);
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{share.recordID().recordName, "dinner", "root"}));
}

// Held back until the device acknowledged what went before (its session
// tickets, an answer's headers), every call would wait for the device's
// delayed acknowledgement.
TEST_F(NetworkCloudEndToEnd, TheServersConnectionsSendWhatIsWrittenAtOnce) {
    auto alice = enrolNew("alice");
    // One call, so that the server has accepted a connection from the device that can be examined.
    alice.container().fetchUserRecordID();
    const auto held = acceptedSockets(port);
    ASSERT_FALSE(held.empty()) << "the device's connection is kept open";
    for (const int socket : held) {
        // Starts at 0, so the 1 expected below can only come from the socket.
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        ASSERT_EQ(::getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
        EXPECT_EQ(noDelay, 1);
    }
}

class NetworkCloudBreakIn : public NetworkCloudRig {
protected:
    NetworkCloudBreakIn() : NetworkCloudRig(smallLimits()) {}
    // Static, because it runs before the base class is constructed.
    static CloudHttpLimits smallLimits() {
        CloudHttpLimits limits;
        limits.maxBodyBytes = 64 * 1024;
        // Room for the thousand idle connections below and a hundred more for the devices that
        // still have to be served.
        limits.maxConnections = 1100;
        limits.requestTimeout = std::chrono::milliseconds(3000);
        return limits;
    }
};

// The server takes the caller from the token, not from the names in the session. Bob's answer for
// Alice's zone is that there is no such zone, in the private database and the shared one alike, so
// it does not give away that the zone exists.
TEST_F(NetworkCloudBreakIn, AnotherUsersTokenSeesNoneOfAPrivateZone) {
    auto alice = enrolNew("alice");
    auto bob = enrolNew("bob");
    saveZone(alice.container().privateCloudDatabase(), ownZone("Private"));
    saveOne(alice.container().privateCloudDatabase(), makeRecord("Note", "secret", ownZone("Private")));

    // Bob's device, claiming alice's identity in its session, still calls as bob.
    Container claimsAlice(bob.connection, containerID,
                          DeviceSession{alice.enrolment.userRecordName, alice.enrolment.deviceID});
    const ZoneID alicesZone{"Private", alice.enrolment.userRecordName};
    EXPECT_EQ(codeOf([&] { claimsAlice.privateCloudDatabase().fetchZoneChanges(alicesZone, std::nullopt); }),
              CloudErrorCode::zoneNotFound);
    EXPECT_EQ(codeOf([&] { claimsAlice.sharedCloudDatabase().fetchZoneChanges(alicesZone, std::nullopt); }),
              CloudErrorCode::zoneNotFound);
    // Asked who is calling, the server answers with Bob, whatever the session claims.
    EXPECT_EQ(claimsAlice.fetchUserRecordID()->recordName, bob.enrolment.userRecordName);
}

TEST_F(NetworkCloudBreakIn, ReplayedExpiredAndForgedEnrolmentCodesAreRefused) {
    const std::string code = accounts->addUser("alice", std::nullopt);
    HttpsCloudTransport::enrol(linkFor(code));
    // Made before the clock moves and never used, so its age alone is what refuses it.
    const std::string expiring = accounts->newCode("alice");
    clock->advance(CloudAccounts::codeLifetimeSeconds + 1);
    const struct {
        const char* name;
        std::string code;
    } cases[] = {
        {"replayed", code},
        {"expired", expiring},
        {"forged", std::string(64, 'a')},
        {"not a code", "../../etc/passwd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf([&] { HttpsCloudTransport::enrol(linkFor(c.code)); }),
                  CloudErrorCode::permissionFailure)
            << c.name;
    // A code made after the clock moved is accepted, so the refused attempts have not shut the
    // user out.
    const auto fresh = accounts->newCode("alice");
    EXPECT_NO_THROW(HttpsCloudTransport::enrol(linkFor(fresh)));
}

TEST_F(NetworkCloudBreakIn, AForgedOrRemovedTokenIsNotAuthenticated) {
    auto alice = enrolNew("alice");
    Container forged(HttpsCloudTransport::connection(endpoint(), std::string(64, 'b')), containerID,
                     DeviceSession{alice.enrolment.userRecordName, alice.enrolment.deviceID});
    EXPECT_EQ(codeOf([&] { forged.fetchUserRecordID(); }), CloudErrorCode::notAuthenticated);
    // A call before the removal, so the server has met the token.
    Container aliceCloud = alice.container();
    saveZone(aliceCloud.privateCloudDatabase(), ownZone("Couple"));
    // The device goes while its container and connection stay open, so the calls below still send
    // the token that worked a moment ago.
    ASSERT_TRUE(accounts->removeDevice(alice.enrolment.deviceID));
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"fetchUserRecordID", [&] { aliceCloud.fetchUserRecordID(); }},
        {"accountStatus",
         [&] {
             // The account status reports its error in the result instead of throwing, so it is
             // thrown here to be compared like the others.
             if (const auto error = aliceCloud.accountStatus().error)
                 throw *error;
         }},
        {"save",
         [&] { saveOne(aliceCloud.privateCloudDatabase(), makeRecord("Note", "n", ownZone("Couple"))); }},
        {"takePushNotifications", [&] { aliceCloud.takePushNotifications(); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(codeOf(call), CloudErrorCode::notAuthenticated) << name;
}

TEST_F(NetworkCloudBreakIn, ABodyOrHeadersOverTheCapAreRefused) {
    auto alice = enrolNew("alice");
    saveZone(alice.container().privateCloudDatabase(), ownZone("Couple"));
    Record large = makeRecord("Note", "large", ownZone("Couple"));
    // 128 KiB of text against a cap of 64 KiB, so the body is too large however the rest is
    // encoded.
    large.set("body", std::string(128 * 1024, 'x'));
    EXPECT_EQ(codeOf([&] { saveOne(alice.container().privateCloudDatabase(), large); }),
              CloudErrorCode::limitExceeded);

    httplib::SSLClient client("127.0.0.1", port);
    // A plain HTTPS client knows nothing of the key pin and would reject the server's own
    // certificate before sending anything.
    client.enable_server_certificate_verification(false);
    httplib::Headers headers;
    for (int line = 0; line < 100; ++line)
        headers.emplace("X-Filler-" + std::to_string(line), "y");
    // The request carries no token, yet the answer is 431, "Request Header Fields Too Large": the
    // headers are refused before the caller is looked at.
    const auto result = client.Post("/v1/call", headers, "", "application/octet-stream");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 431);
    EXPECT_EQ(codeOf([&] { alice.container().fetchUserRecordID(); }), std::nullopt)
        << "the server answers on";
}

TEST_F(NetworkCloudBreakIn, AThousandIdleConnectionsAndSlowSendersLeaveTheServerAnswering) {
    auto alice = enrolNew("alice");
    std::vector<std::unique_ptr<RawSocket>> idle;
    // Both ends of an accepted connection belong to this process, so a thousand connections can
    // take two thousand descriptors. They are held until the test ends.
    for (int i = 0; i < 1000; ++i)
        idle.push_back(std::make_unique<RawSocket>(port));
    for (int i = 0; i < 20; ++i)
        idle[std::size_t(i)]->send("\x16\x03\x01"); // the start of a TLS hello, and no more
    // A new call must get through while the idle connections and the twenty unfinished handshakes
    // are still open.
    EXPECT_EQ(codeOf([&] { alice.container().fetchUserRecordID(); }), std::nullopt);
    EXPECT_TRUE(
        std::all_of(idle.begin(), idle.end(), [](const auto& socket) { return socket->connected(); }));
}

// Goes through an enrolment, a call that succeeds, a replayed code and a wrong token, and then
// searches the captured log for the secrets they used.
TEST_F(NetworkCloudBreakIn, NoLogLineCarriesATokenOrACode) {
    const std::string code = accounts->addUser("alice", std::nullopt);
    const auto enrolment = HttpsCloudTransport::enrol(linkFor(code));
    Container phone(HttpsCloudTransport::connection(endpoint(), enrolment.token), containerID,
                    DeviceSession{enrolment.userRecordName, enrolment.deviceID});
    phone.fetchUserRecordID();
    codeOf([&] { HttpsCloudTransport::enrol(linkFor(code)); });
    // The wrong token contains the real one, so a line that quoted the refused token would be
    // found by the search as well.
    Container forged(HttpsCloudTransport::connection(endpoint(), enrolment.token + "x"), containerID, {});
    codeOf([&] { forged.fetchUserRecordID(); });

    // With an empty log the loop below would pass without having looked at anything.
    ASSERT_FALSE(logs->entries().empty());
    for (const auto& entry : logs->entries()) {
        EXPECT_EQ(entry.message.find(enrolment.token), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find(code), std::string::npos) << entry.message;
    }
}

TEST_F(NetworkCloudBreakIn, AShareLinkOfAnotherServerIsRefusedAsSuch) {
    auto bob = enrolNew("bob");
    // A first character that differs from this server's pin whatever the pin is: "0" if it begins
    // with "f", otherwise "f".
    const std::string otherServers = identity.publicKeyPin[0] == 'f' ? "0" : "f";
    std::string description;
    EXPECT_EQ(codeOf(
                  [&] {
                      // One character and 39 more make a token of 40, as long as the 8 and 32
                      // below. The two links thus differ in their prefix, not in their length.
                      bob.container().fetchShareMetadata("https://www.icloud.com/share/" + otherServers +
                                                         std::string(39, 'a'));
                  },
                  &description),
              CloudErrorCode::unknownItem);
    // Both links give the same code; only the description tells a link of another server from a
    // share that is not there.
    EXPECT_NE(description.find("another cloud server"), std::string::npos) << description;
    const std::string ownPrefix = identity.publicKeyPin.substr(0, 8);
    EXPECT_EQ(codeOf(
                  [&] {
                      bob.container().fetchShareMetadata("https://www.icloud.com/share/" + ownPrefix +
                                                         std::string(32, 'a'));
                  },
                  &description),
              CloudErrorCode::unknownItem);
    EXPECT_EQ(description, "The share does not exist.");
}

class NetworkCloudFaults : public NetworkCloudRig {
protected:
    NetworkCloudFaults() : NetworkCloudRig(lowRate()) {}
    static CloudHttpLimits lowRate() {
        CloudHttpLimits limits;
        // One call in a hundred seconds after a burst of 20, so within a test almost nothing is
        // regained. Tests on this fixture have to manage with the burst.
        limits.requestsPerSecond = 0.01;
        limits.requestBurst = 20;
        return limits;
    }
};

TEST_F(NetworkCloudFaults, AServerWithAnotherKeyIsRefusedAndTheErrorSaysWhy) {
    auto alice = enrolNew("alice");
    // A second folder gets a key of its own, so its pin cannot match the running server.
    const auto other = TlsIdentity::loadOrCreate(directory.path() / "other");
    CloudServerEndpoint wrongPin{endpoint().origin, other.publicKeyPin};
    Container phone(HttpsCloudTransport::connection(wrongPin, alice.enrolment.token), containerID,
                    DeviceSession{alice.enrolment.userRecordName, alice.enrolment.deviceID});
    std::string description;
    // A server that answers with the wrong key is a networkFailure; one that cannot be reached is
    // networkUnavailable, as the next test shows.
    EXPECT_EQ(codeOf([&] { phone.fetchUserRecordID(); }, &description), CloudErrorCode::networkFailure);
    EXPECT_NE(description.find("certificate"), std::string::npos) << description;
    // Without a pin the system's authorities decide, and none vouches for this certificate.
    Container unpinned(
        HttpsCloudTransport::connection({endpoint().origin, std::nullopt}, alice.enrolment.token),
        containerID, DeviceSession{alice.enrolment.userRecordName, alice.enrolment.deviceID});
    EXPECT_EQ(codeOf([&] { unpinned.fetchUserRecordID(); }, &description), CloudErrorCode::networkFailure);
}

TEST_F(NetworkCloudFaults, AServerThatIsGoneIsNetworkUnavailableAndTheNextCallAfterItReturnsWorks) {
    auto alice = enrolNew("alice");
    Container phone = alice.container();
    stopServer();
    EXPECT_EQ(codeOf([&] { phone.fetchUserRecordID(); }), CloudErrorCode::networkUnavailable);
    // Unlike other calls, the account status does not throw here; it reports that it could not
    // find out.
    EXPECT_EQ(phone.accountStatus().status, AccountStatus::couldNotDetermine);
    startServer();
    // The same container works again without a new enrolment: the port is the old one, and the
    // accounts that know the token outlived the server.
    EXPECT_EQ(phone.fetchUserRecordID()->recordName, alice.enrolment.userRecordName);
}

TEST_F(NetworkCloudFaults, ACancelledTokenEndsAPushWaitInFlight) {
    auto alice = enrolNew("alice");
    Container phone = alice.container();
    CancellationToken cancellation;
    std::optional<CloudErrorCode> code;
    std::thread waiting([&] { code = codeOf([&] { phone.takePushNotifications(cancellation); }); });
    // Waits until the server holds the open push wait. Cancelling earlier could stop the call
    // before it was sent, which would not test a wait in flight.
    while (http->openPushWaits() == 0)
        std::this_thread::yield();
    cancellation.cancel();
    waiting.join();
    // Nothing was subscribed or saved, so no push could have ended the wait in place of the
    // cancellation.
    EXPECT_EQ(code, CloudErrorCode::operationCancelled);
}

TEST_F(NetworkCloudFaults, AFloodOfCallsIsRateLimitedWithARetryAfter) {
    auto alice = enrolNew("alice");
    Container phone = alice.container();
    std::optional<CloudError> limited;
    // At 0.01 calls a second, 50 calls cannot pass on a burst of 20 unless the loop takes the
    // better part of an hour. It stops at the first refusal.
    for (int call = 0; call < 50 && !limited; ++call) {
        try {
            phone.fetchUserRecordID();
        } catch (const CloudError& error) {
            limited = error;
        }
    }
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->code(), CloudErrorCode::requestRateLimited);
    const auto retryAfter = limited->userInfo().find("CKRetryAfter");
    ASSERT_NE(retryAfter, limited->userInfo().end());
    // The value is held as a whole number of seconds; at least 1, so a client that obeys it does
    // not call again at once.
    EXPECT_GE(std::get<std::int64_t>(retryAfter->second), 1);
}
