#pragma once

#include <curl/curl.h>

// The HTTP library's entry points. The library is loaded with them on the first request, not
// at start-up: most sessions never reach the network, and it brings two dozen more libraries
// (TLS, Kerberos, LDAP ...) that every start would otherwise map and relocate.
struct CurlLibrary {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_mime_init) mimeInit;
    decltype(&curl_mime_free) mimeFree;
    decltype(&curl_mime_addpart) mimeAddpart;
    decltype(&curl_mime_name) mimeName;
    decltype(&curl_mime_data) mimeData;
    decltype(&curl_mime_filedata) mimeFiledata;
    decltype(&curl_mime_filename) mimeFilename;
    decltype(&curl_mime_type) mimeType;
};

// Loads and sets up the library once, on whichever thread asks first; throws HttpError when it
// cannot be loaded (then every later call tries again).
const CurlLibrary& curlLibrary();
