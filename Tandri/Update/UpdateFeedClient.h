#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Url.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace tandri {

struct UpdateFeedClientConfiguration {
    // For the whole request, redirects included.
    long requestTimeoutMilliseconds = 15000;
    // One PEM certificate trusted instead of the system's store, for tests;
    // verification itself is never turned off.
    std::optional<std::string> trustedCertificatePem;
};

struct UpdateFeedResponse {
    long statusCode = 0;
    std::string body;
};

struct UpdateFeedRequestFailure {
    std::string description;
};

using UpdateFeedOutcome = std::variant<UpdateFeedResponse, UpdateFeedRequestFailure>;

// One HTTPS GET of the feed, with nothing kept from one request to the next.
// Only https, also for redirects (at most 5); the body is capped.
class UpdateFeedClient {
public:
    static constexpr std::size_t maximumBodyBytes = 262144;

    explicit UpdateFeedClient(UpdateFeedClientConfiguration configuration = {});

    // Blocking; the token aborts a request in flight.
    UpdateFeedOutcome get(const platform::Url& url, const platform::CancellationToken& token) const;

private:
    UpdateFeedClientConfiguration configuration_;
};

} // namespace tandri
