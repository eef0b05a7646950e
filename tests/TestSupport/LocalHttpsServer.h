#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tandri::test_support {

// A server on 127.0.0.1 for tests and benchmarks of HTTPS clients. It makes
// its own certificate (EC key, subjectAltName IP:127.0.0.1, valid one day),
// which a client must be told to trust. Answers per exact path, counting the
// requests; an unknown path answers 404.
class LocalHttpsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Plain HTTP only as the target a client must refuse to be redirected to.
    enum class Transport { https, plainHttp };

    explicit LocalHttpsServer(std::map<std::string, Handler> routes, Transport transport = Transport::https);
    // Releases held answers first, so no handler keeps the server from stopping.
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const;
    const std::string& certificatePem() const { return certificatePem_; }
    int requestCount(const std::string& path) const;
    int totalRequestCount() const;

    // Requests to the path wait, before their answer, until releaseHeldAnswers().
    void holdAnswersTo(const std::string& path);
    // The same from inside a handler, at any point of its answer.
    void holdUntilReleased();
    // For the test: waits until a handler is held.
    void waitUntilHolding();
    void releaseHeldAnswers();

private:
    std::string certificatePem_;
    std::string scheme_;
    int port_ = -1;
    std::map<std::string, Handler> routes_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    int heldCount_ = 0;
    std::map<std::string, int> requestCounts_;
    std::set<std::string> heldPaths_;
};

} // namespace tandri::test_support
