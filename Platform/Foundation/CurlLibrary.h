#pragma once

#include <curl/curl.h>

namespace platform {

// The libcurl calls this program makes, from a copy loaded on first use:
// linked, libcurl and the thirty-odd libraries it needs were mapped at every
// start, though a start parses no address and fetches nothing.
struct CurlLibrary {
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

    // Loaded and globally initialised once per process; throws
    // std::runtime_error when libcurl cannot be loaded.
    static const CurlLibrary& shared();
};

} // namespace platform
