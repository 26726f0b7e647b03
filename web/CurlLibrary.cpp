/*
 * Loads libcurl at run time with dlopen instead of linking to it. Each entry point used is bound
 * into a CurlLibrary table, and the library's global set-up runs once. `curlLibrary` hands out a
 * single shared table, built on first use under a mutex. Any missing library, symbol or set-up
 * failure throws HttpError.
 */
#include "web/CurlLibrary.h"

#include "web/HttpClient.h"

#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr const char* libraryName = "libcurl.so.4";

template <typename Function> void bind(void* library, const char* name, Function& function) {
    // The dlsym result is cast to the member's function-pointer type. A missing symbol throws with
    // its name.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function) {
        throw HttpError(std::string(libraryName) + " has no " + name);
    }
}

CurlLibrary load() {
    // RTLD_NOW resolves every symbol at load time, so failures show up here. RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror can return null, in which case the library name is reported instead.
        const char* why = dlerror();
        throw HttpError("cannot load the HTTP library: " + std::string(why ? why : libraryName));
    }
    CurlLibrary curl{};
    bind(library, "curl_global_init", curl.globalInit);
    bind(library, "curl_easy_init", curl.easyInit);
    bind(library, "curl_easy_cleanup", curl.easyCleanup);
    bind(library, "curl_easy_setopt", curl.easySetopt);
    bind(library, "curl_easy_getinfo", curl.easyGetinfo);
    bind(library, "curl_easy_perform", curl.easyPerform);
    bind(library, "curl_easy_strerror", curl.easyStrerror);
    bind(library, "curl_slist_append", curl.slistAppend);
    bind(library, "curl_slist_free_all", curl.slistFreeAll);
    bind(library, "curl_mime_init", curl.mimeInit);
    bind(library, "curl_mime_free", curl.mimeFree);
    bind(library, "curl_mime_addpart", curl.mimeAddpart);
    bind(library, "curl_mime_name", curl.mimeName);
    bind(library, "curl_mime_data", curl.mimeData);
    bind(library, "curl_mime_filedata", curl.mimeFiledata);
    bind(library, "curl_mime_filename", curl.mimeFilename);
    bind(library, "curl_mime_type", curl.mimeType);
    // The library's global set-up is thread-safe since 7.84, and this runs once in any case.
    if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw HttpError("cannot set up the HTTP library");
    }
    return curl;
}

} // namespace

const CurlLibrary& curlLibrary() {
    static std::mutex mutex;
    static std::optional<CurlLibrary> loaded;
    std::lock_guard lock(mutex);
    // If `load` throws, `loaded` stays empty, so a later call tries the load again.
    if (!loaded) {
        loaded = load();
    }
    return *loaded;
}
