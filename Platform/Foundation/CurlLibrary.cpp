/*
 * Opens libcurl at run time and fills a table of function pointers from it. The first call to
 * shared() runs load(), which opens the library, looks up each symbol and then runs the global
 * initialisation, so the table is handed out ready for use. Later calls return the same table.
 */
#include "Platform/Foundation/CurlLibrary.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace platform {

namespace {
template <class Function> void bind(void* library, const char* name, Function& slot) {
    void* found = ::dlsym(library, name);
    // A missing symbol ends the whole load, so a caller cannot receive a table with a slot left
    // null by a failed lookup.
    if (!found)
        throw std::runtime_error(std::string("libcurl has no ") + name);
    slot = reinterpret_cast<Function>(found);
}

CurlLibrary load() {
    // The ABI's soname, unchanged since libcurl 7.16.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(std::string("cannot load libcurl: ") + ::dlerror());
    CurlLibrary curl;
    // Called once below and then done with, so it stays a local and has no slot in the table.
    decltype(&::curl_global_init) globalInit = nullptr;
    bind(library, "curl_global_init", globalInit);
    bind(library, "curl_url", curl.url);
    bind(library, "curl_url_cleanup", curl.urlCleanup);
    bind(library, "curl_url_set", curl.urlSet);
    bind(library, "curl_url_get", curl.urlGet);
    bind(library, "curl_free", curl.free);
    bind(library, "curl_easy_init", curl.easyInit);
    bind(library, "curl_easy_cleanup", curl.easyCleanup);
    bind(library, "curl_easy_setopt", curl.easySetopt);
    bind(library, "curl_easy_perform", curl.easyPerform);
    bind(library, "curl_easy_getinfo", curl.easyGetinfo);
    bind(library, "curl_easy_strerror", curl.easyStrerror);
    bind(library, "curl_slist_append", curl.slistAppend);
    bind(library, "curl_slist_free_all", curl.slistFreeAll);
    // Not thread-safe itself; the static below runs it once, under its guard.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl could not be initialised");
    return curl;
}
} // namespace

const CurlLibrary& CurlLibrary::shared() {
    // If load() throws, the static stays uninitialised and the next call tries again.
    static const CurlLibrary library = load();
    return library;
}

} // namespace platform
