/*
 * Performs one blocking GET through libcurl and returns either a status code with a body or a
 * description of the failure. get keeps a Transfer on its stack and hands its address to both
 * callbacks: receive collects the body there, and progress reads the cancellation token from it.
 * Once easyPerform returns, the overCap flag and curl's result code decide the outcome. An HTTP
 * error status such as 404 still comes back as a response, so callers have to look at statusCode.
 */
#include "Tandri/Update/UpdateFeedClient.h"

#include "Platform/Foundation/CurlLibrary.h"

#include <memory>

namespace tandri {

namespace {
struct EasyHandleDeleter {
    void operator()(CURL* handle) const { platform::CurlLibrary::shared().easyCleanup(handle); }
};

struct Transfer {
    std::string body;
    bool overCap = false;
    const platform::CancellationToken* token = nullptr;
};

// A chunked answer declares no length, so the cap is kept while the body arrives.
size_t receive(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // Tested before the append, so body never grows past the cap: with 262000 bytes held, a chunk
    // of 144 is still taken and one of 145 is refused.
    if (transfer.body.size() + bytes > UpdateFeedClient::maximumBodyBytes) {
        transfer.overCap = true;
        // Taking fewer bytes than were offered makes curl end the transfer with a write error.
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero answer makes curl stop with CURLE_ABORTED_BY_CALLBACK, which get reports as
    // "cancelled".
    return static_cast<Transfer*>(context)->token->isCancelled() ? 1 : 0;
}
} // namespace

UpdateFeedClient::UpdateFeedClient(UpdateFeedClientConfiguration configuration)
    : configuration_(std::move(configuration)) {}

UpdateFeedOutcome UpdateFeedClient::get(const platform::Url& url,
                                        const platform::CancellationToken& token) const {
    const auto& library = platform::CurlLibrary::shared();
    const std::unique_ptr<CURL, EasyHandleDeleter> handle(library.easyInit());
    if (!handle)
        return UpdateFeedRequestFailure{"could not start a request"};
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.token = &token;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    library.easySetopt(curl, CURLOPT_URL, url.absoluteString.c_str());
    library.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    library.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    library.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    library.easySetopt(curl, CURLOPT_MAXREDIRS, 5L);
    library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which does not suit a process with several
    // threads.
    library.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    library.easySetopt(curl, CURLOPT_TIMEOUT_MS, configuration_.requestTimeoutMilliseconds);
    library.easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    library.easySetopt(curl, CURLOPT_WRITEFUNCTION, receive);
    library.easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Curl calls the progress function only when this is 0; without it the token would not be
    // polled.
    library.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    library.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    library.easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_blob trusted{};
    if (const auto& pem = configuration_.trustedCertificatePem) {
        // NOCOPY makes curl read the PEM bytes straight from configuration_, so they must stay in
        // place until the transfer ends.
        trusted = {const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_NOCOPY};
        library.easySetopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
        // Only that certificate: not the system's folder of certificates beside it.
        library.easySetopt(curl, CURLOPT_CAPATH, nullptr);
    }

    const CURLcode result = library.easyPerform(curl);
    // Comes before the result code, since curl knows the refused chunk only as a write error and
    // its text would not mention the size.
    if (transfer.overCap)
        return UpdateFeedRequestFailure{"feed larger than " + std::to_string(maximumBodyBytes) + " bytes"};
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return UpdateFeedRequestFailure{"cancelled"};
    if (result != CURLE_OK) {
        std::string description = library.easyStrerror(result);
        if (errorBuffer[0])
            description += std::string(": ") + errorBuffer;
        return UpdateFeedRequestFailure{description};
    }
    long statusCode = 0;
    library.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &statusCode);
    return UpdateFeedResponse{statusCode, std::move(transfer.body)};
}

} // namespace tandri
