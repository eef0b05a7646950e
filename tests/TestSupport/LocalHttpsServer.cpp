/*
 * Runs a real HTTP or HTTPS server on the loopback address for tests. The constructor makes a key
 * and a self-signed certificate if needed, binds a free port and starts the listening thread. Each
 * GET passes through one handler that counts it, holds it if its path is marked, and then answers
 * from the routes. Handlers and tests run on different threads, so counts, held paths and the
 * release flag are guarded by one mutex; one condition variable signals both that an answer is
 * held and that it may go on.
 */
#include "TestSupport/LocalHttpsServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace tandri::test_support {

namespace {
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

Certificate selfSignedLoopbackCertificate(EVP_PKEY* key) {
    Certificate certificate(X509_new());
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    require(certificate && X509_set_version(certificate.get(), 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24L * 60 * 60);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    require(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    // Clients that connect by address compare it with this entry, not with the common name.
    addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1");
    // Marks the certificate as an authority, so a client can be given it as its own trust root.
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    // Comes last because the signature covers everything set above. The call returns the
    // signature's length, hence the test for more than 0.
    require(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::string pemText(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    require(bio && PEM_write_bio_X509(bio, certificate) == 1, "PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}
} // namespace

LocalHttpsServer::LocalHttpsServer(std::map<std::string, Handler> routes, Transport transport)
    : scheme_(transport == Transport::https ? "https" : "http"), routes_(std::move(routes)) {
    if (transport == Transport::https) {
        const Key key(EVP_EC_gen("P-256"));
        require(key != nullptr, "key");
        const Certificate certificate = selfSignedLoopbackCertificate(key.get());
        certificatePem_ = pemText(certificate.get());
        // The server takes its own references to both.
        server_ = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        bool held = false;
        {
            // The lock ends with this block because holdUntilReleased() locks the same mutex.
            // Counting comes first, so a held request is already included in requestCount().
            std::lock_guard lock(mutex_);
            ++requestCounts_[request.path];
            held = heldPaths_.count(request.path) > 0;
        }
        if (held)
            holdUntilReleased();
        const auto route = routes_.find(request.path);
        if (route == routes_.end()) {
            response.status = 404;
            return;
        }
        route->second(request, response);
    });
    // Headers and body go out in separate writes; without this each answer
    // waits on the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    // Binding before the thread starts means the port is known, and url() usable, as soon as the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0)
        throw std::runtime_error("local server: no loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LocalHttpsServer::~LocalHttpsServer() {
    // Held handlers must be let go first; otherwise they would go on waiting and the join below
    // could not finish.
    releaseHeldAnswers();
    server_->stop();
    thread_.join();
}

std::string LocalHttpsServer::url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

int LocalHttpsServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = requestCounts_.find(path);
    return found == requestCounts_.end() ? 0 : found->second;
}

int LocalHttpsServer::totalRequestCount() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [path, count] : requestCounts_)
        total += count;
    return total;
}

void LocalHttpsServer::holdAnswersTo(const std::string& path) {
    std::lock_guard lock(mutex_);
    heldPaths_.insert(path);
}

void LocalHttpsServer::holdUntilReleased() {
    std::unique_lock lock(mutex_);
    ++heldCount_;
    // Wakes waitUntilHolding(), which waits on the same condition variable.
    released_.notify_all();
    released_.wait(lock, [this] { return isReleased_; });
}

void LocalHttpsServer::waitUntilHolding() {
    std::unique_lock lock(mutex_);
    // Also ends after a release, so a test does not wait for a hold that can no longer happen.
    released_.wait(lock, [this] { return heldCount_ > 0 || isReleased_; });
}

void LocalHttpsServer::releaseHeldAnswers() {
    {
        std::lock_guard lock(mutex_);
        // Nothing here sets this back: after a release, later requests to held paths pass straight
        // through.
        isReleased_ = true;
    }
    released_.notify_all();
}

} // namespace tandri::test_support
