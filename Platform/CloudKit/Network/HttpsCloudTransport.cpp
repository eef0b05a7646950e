/*
 * Sends encoded calls to the cloud server as HTTPS POSTs through libcurl and turns failures into
 * CloudError. A call borrows an easy handle from a pool guarded by the mutex, post sets it up and
 * runs the exchange, and checkStatus judges the HTTP status afterwards. Meanwhile libcurl calls
 * back into receiveBody, receiveHeader and progress, which share one Exchange on the caller's
 * stack. Enrolling takes the same path with a handle of its own and no token, since the token is
 * what it obtains.
 */
#include "Platform/CloudKit/Network/HttpsCloudTransport.h"

#include "Platform/CloudKit/Network/WireCloudConnection.h"
#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/CurlLibrary.h"
#include "Platform/Foundation/Json.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform::cloudkit {

namespace {
// A push wait stays open this long at most on the server; the client allows a margin.
constexpr long pushWaitMilliseconds = 60000;
constexpr long connectMilliseconds = 10000;
constexpr std::size_t maximumAnswerBytes = 64 * 1024 * 1024;

// What the libcurl callbacks share during one exchange. post sets cancellation before the transfer
// starts, because progress reads through it; overCap and retryAfter are looked at once the
// transfer is over.
struct Exchange {
    const CancellationToken* cancellation = nullptr;
    Data body;
    bool overCap = false;
    std::optional<long> retryAfter;
};

// Returning fewer bytes than were handed over makes libcurl end the transfer with a write error,
// and overCap lets post tell this from other failures. The test comes before the insert, so the
// body never grows past 64 MiB; an answer of exactly that size passes.
size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const size_t bytes = size * count;
    if (exchange.body.size() + bytes > maximumAnswerBytes) {
        exchange.overCap = true;
        return 0;
    }
    exchange.body.insert(exchange.body.end(), data, data + bytes);
    return bytes;
}

// The header's value as a number, when the line is that header.
std::optional<long> headerNumber(std::string_view line, std::string_view name) {
    if (line.size() <= name.size())
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return std::nullopt;
    // The view has no terminating zero, which strtol needs, hence the copy. strtol skips the blank
    // after the colon and stops at the line end, so "Retry-After: 30" gives 30.
    return std::strtol(std::string(line.substr(name.size())).c_str(), nullptr, 10);
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::string_view line(data, size * count);
    if (const auto seconds = headerNumber(line, "retry-after:"))
        exchange.retryAfter = seconds;
    // Room for the whole answer at once, rather than growing it piece by piece, copying as it grows.
    if (const auto length = headerNumber(line, "content-length:");
        length && *length > 0 && std::size_t(*length) <= maximumAnswerBytes)
        exchange.body.reserve(std::size_t(*length));
    return size * count;
}

// A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which transportError
// reports as operationCancelled.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(context)->cancellation->isCancelled() ? 1 : 0;
}

// "sha256//" and the digest in base64, as libcurl takes a pinned key.
std::string curlPin(const std::string& hex) {
    // Each pair of hex digits becomes one byte: "0a" gives 10, and the 64 digits of a pin give 32
    // bytes.
    Data digest;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        digest.push_back(std::uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return "sha256//" + base64Encode(digest);
}

// Without a Retry-After header the wait given is 5 seconds.
CloudError withRetryAfter(CloudError error, const Exchange& exchange) {
    error.setUserInfo("CKRetryAfter", std::int64_t(exchange.retryAfter.value_or(5)));
    return error;
}

CloudError transportError(CURLcode code, const char* detail) {
    const std::string text = detail && *detail ? detail : CurlLibrary::shared().easyStrerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return CloudError(CloudErrorCode::operationCancelled);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return CloudError(CloudErrorCode::networkUnavailable, "The cloud server cannot be reached: " + text);
    case CURLE_OPERATION_TIMEDOUT:
        return CloudError(CloudErrorCode::networkFailure, "The request timed out.");
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return CloudError(CloudErrorCode::networkFailure,
                          "The cloud server's certificate is not the one this account enrolled with; "
                          "the connection was refused.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return CloudError(CloudErrorCode::networkFailure,
                          "The cloud server's certificate could not be verified: " + text);
    default:
        return CloudError(CloudErrorCode::networkFailure,
                          "The connection to the cloud server failed: " + text);
    }
}

struct Answer {
    long status = 0;
    Data body;
};

// Runs one POST and returns whatever HTTP status came back; only a failed transfer throws. The
// handle may come from the pool with the options of its last use, so the URL, body, callbacks and
// trust settings are set anew each time. A null bearer leaves the handle's token options alone,
// which fits enrol because its handle is new.
Answer post(CURL* curl, const CloudServerEndpoint& endpoint, const std::string& path, std::string_view body,
            const std::string* bearer, long timeoutMilliseconds, const CancellationToken& cancellation,
            Exchange& exchange) {
    const auto& library = CurlLibrary::shared();
    exchange.cancellation = &cancellation;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string url = endpoint.origin + path;
    library.easySetopt(curl, CURLOPT_URL, url.c_str());
    // Anything but https is refused and a redirect is not followed, so the token and body go only
    // to the endpoint. A 302 comes back as a status and fails in checkStatus.
    library.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    library.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    library.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    library.easySetopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must outlive the transfer. The size
    // is given because the bytes may hold zeros, where a string length would stop.
    library.easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
    library.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    library.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMilliseconds);
    library.easySetopt(curl, CURLOPT_TIMEOUT_MS, timeoutMilliseconds);
    library.easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    library.easySetopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    library.easySetopt(curl, CURLOPT_WRITEDATA, &exchange);
    library.easySetopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    library.easySetopt(curl, CURLOPT_HEADERDATA, &exchange);
    // libcurl calls progress only when NOPROGRESS is off; without this line a cancel would not
    // interrupt a transfer.
    library.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    library.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    library.easySetopt(curl, CURLOPT_XFERINFODATA, &exchange);
    if (endpoint.publicKeyPin) {
        // The pin is the whole of the trust: a self-signed certificate names no authority or host.
        const std::string pin = curlPin(*endpoint.publicKeyPin);
        library.easySetopt(curl, CURLOPT_PINNEDPUBLICKEY, pin.c_str());
        library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
        // Both branches set the same three options, so a handle never keeps a pin or a
        // switched-off check from an earlier use.
        library.easySetopt(curl, CURLOPT_PINNEDPUBLICKEY, nullptr);
        library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    }
    if (bearer) {
        library.easySetopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BEARER));
        library.easySetopt(curl, CURLOPT_XOAUTH2_BEARER, bearer->c_str());
    }
    // Bytes, not a form: the server caps form bodies far below its cap on calls.
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        library.slistAppend(nullptr, "Content-Type: application/octet-stream"), library.slistFreeAll);
    library.easySetopt(curl, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode result = library.easyPerform(curl);
    // The list is freed when this function returns and libcurl does not copy it, so the handle
    // must let go of it before it is used again.
    library.easySetopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // The pinned key, if any, must hold for the next exchange on this handle too.
    if (result != CURLE_OK) {
        // Looked at first, because the curl code for this case says just that writing failed.
        if (exchange.overCap)
            throw CloudError(CloudErrorCode::networkFailure, "The cloud server's answer is too large.");
        throw transportError(result, errorBuffer);
    }
    Answer answer;
    library.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(exchange.body);
    return answer;
}

// The answer's status as the platform's error, for any but success.
void checkStatus(const Answer& answer, const Exchange& exchange) {
    // Only 200 counts as success; a 204 or a redirect ends in the default.
    switch (answer.status) {
    case 200:
        return;
    case 401:
        throw CloudError(CloudErrorCode::notAuthenticated,
                         "The cloud server no longer knows this device; enrol it again with a new link.");
    case 403:
        throw CloudError(CloudErrorCode::permissionFailure,
                         std::string(answer.body.begin(), answer.body.end()));
    case 413:
    case 431:
        throw CloudError(CloudErrorCode::limitExceeded, "The request is larger than the cloud server takes.");
    case 429:
        throw withRetryAfter(CloudError(CloudErrorCode::requestRateLimited), exchange);
    case 502:
    case 503:
    case 504:
        throw withRetryAfter(CloudError(CloudErrorCode::serviceUnavailable), exchange);
    default:
        throw CloudError(CloudErrorCode::serverRejectedRequest,
                         "The cloud server refused the request (HTTP " + std::to_string(answer.status) +
                             ").");
    }
}

struct HandleDeleter {
    void operator()(CURL* handle) const { CurlLibrary::shared().easyCleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;
} // namespace

HttpsCloudTransport::HttpsCloudTransport(CloudServerEndpoint endpoint, std::string token)
    : endpoint_(std::move(endpoint)), token_(std::move(token)) {}

// Frees the idle handles only. A handle in use is out of the list, so no send may still be running
// here.
HttpsCloudTransport::~HttpsCloudTransport() {
    for (void* handle : idleHandles_)
        CurlLibrary::shared().easyCleanup(static_cast<CURL*>(handle));
}

// Gives the handle returned last, or a new one when none is idle, so the pool grows no larger than
// the number of calls that overlapped. The lock covers the list alone, not the making of a handle.
void* HttpsCloudTransport::takeHandle() {
    {
        std::lock_guard lock(mutex_);
        if (!idleHandles_.empty()) {
            void* handle = idleHandles_.back();
            idleHandles_.pop_back();
            return handle;
        }
    }
    CURL* handle = CurlLibrary::shared().easyInit();
    if (!handle)
        throw CloudError(CloudErrorCode::networkFailure,
                         "A connection to the cloud server cannot be started.");
    return handle;
}

void HttpsCloudTransport::returnHandle(void* handle) {
    std::lock_guard lock(mutex_);
    idleHandles_.push_back(handle);
}

Data HttpsCloudTransport::send(WireCall call, const Data& request, const CallOptions& options) {
    Handle handle(static_cast<CURL*>(takeHandle()));
    // A take of pushes ignores the configured timeout. Other calls are capped at 3600 seconds
    // before the conversion to milliseconds: 60 gives 60000, 7200 gives 3600000.
    const long timeout = call == WireCall::takePushNotifications
                             ? pushWaitMilliseconds
                             : long(std::min(options.configuration.timeoutIntervalForRequest, 3600.0) * 1000);
    Exchange exchange;
    const std::string_view body(reinterpret_cast<const char*>(request.data()), request.size());
    // The timeout is at least 1 ms, because libcurl reads 0 as no limit and 0.0004 seconds, say,
    // would be cut down to 0.
    Answer answer = post(handle.get(), endpoint_, "/v1/call", body, &token_, std::max(timeout, 1L),
                         options.cancellation, exchange);
    // Comes before checkStatus so that an error status such as 503 still keeps the handle and its
    // connection. When post throws, this line is skipped and Handle frees the handle instead.
    returnHandle(handle.release());
    checkStatus(answer, exchange);
    return std::move(answer.body);
}

DeviceEnrolment HttpsCloudTransport::enrol(const EnrolmentLink& link, const CancellationToken& cancellation) {
    Handle handle(CurlLibrary::shared().easyInit());
    if (!handle)
        throw CloudError(CloudErrorCode::networkFailure,
                         "A connection to the cloud server cannot be started.");
    Exchange exchange;
    const Answer answer = post(handle.get(), {link.origin(), link.publicKeyPin}, "/v1/enrol", link.code,
                               nullptr, 30000, cancellation, exchange);
    // Stands outside the try, so a refused code reaches the caller as permissionFailure rather
    // than internalError.
    checkStatus(answer, exchange);
    try {
        const auto json = json::parse(std::string(answer.body.begin(), answer.body.end()));
        return DeviceEnrolment{json.at("token").get<std::string>(),
                               json.at("userRecordName").get<std::string>(),
                               json.at("deviceID").get<std::string>()};
    } catch (const std::exception&) {
        throw CloudError(CloudErrorCode::internalError,
                         "The cloud server's enrolment answer could not be read.");
    }
}

std::shared_ptr<CloudConnection> HttpsCloudTransport::connection(CloudServerEndpoint endpoint,
                                                                 std::string token) {
    auto transport = std::make_shared<HttpsCloudTransport>(std::move(endpoint), std::move(token));
    // The lambda's copy of the pointer keeps the transport, and with it the pool, alive as long as
    // the connection holds the function.
    return std::make_shared<WireCloudConnection>(
        [transport](WireCall call, const Data& request, const CallOptions& options) {
            return transport->send(call, request, options);
        });
}

} // namespace platform::cloudkit
