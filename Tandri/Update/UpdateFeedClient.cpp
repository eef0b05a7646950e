#include "Tandri/Update/UpdateFeedClient.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace tandri {

namespace {
struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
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
    if (transfer.body.size() + bytes > UpdateFeedClient::maximumBodyBytes) {
        transfer.overCap = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->token->isCancelled() ? 1 : 0;
}

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

UpdateFeedClient::UpdateFeedClient(UpdateFeedClientConfiguration configuration)
    : configuration_(std::move(configuration)) {
    initializeCurlOnce();
}

UpdateFeedOutcome UpdateFeedClient::get(const platform::Url& url,
                                        const platform::CancellationToken& token) const {
    const std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle)
        return UpdateFeedRequestFailure{"could not start a request"};
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.token = &token;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.absoluteString.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, configuration_.requestTimeoutMilliseconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_blob trusted{};
    if (const auto& pem = configuration_.trustedCertificatePem) {
        trusted = {const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
        // Only that certificate: not the system's folder of certificates beside it.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }

    const CURLcode result = curl_easy_perform(curl);
    if (transfer.overCap)
        return UpdateFeedRequestFailure{"feed larger than " + std::to_string(maximumBodyBytes) + " bytes"};
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return UpdateFeedRequestFailure{"cancelled"};
    if (result != CURLE_OK) {
        std::string description = curl_easy_strerror(result);
        if (errorBuffer[0])
            description += std::string(": ") + errorBuffer;
        return UpdateFeedRequestFailure{description};
    }
    long statusCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statusCode);
    return UpdateFeedResponse{statusCode, std::move(transfer.body)};
}

} // namespace tandri
