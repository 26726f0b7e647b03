#include "desktopentry/DefaultAppForType.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

std::string entryFileOf(GAppInfo* app) {
    const char* file = G_IS_DESKTOP_APP_INFO(app)
                           ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))
                           : nullptr;
    return file ? file : "";
}

bool listsType(GAppInfo* app, const std::string& mimeType) {
    const char** types = g_app_info_get_supported_types(app);
    for (; types && *types; ++types) {
        if (mimeType == *types) {
            return true;
        }
    }
    return false;
}

// GIO learns of the applications that list a type from the folders' mimeinfo.cache; one
// installed without that cache still lists the type in its entry, which the XDG rules count.
std::string firstApplicationListing(const std::string& mimeType) {
    GList* apps = g_app_info_get_all();
    std::string entry;
    for (GList* app = apps; app && entry.empty(); app = app->next) {
        if (listsType(G_APP_INFO(app->data), mimeType)) {
            entry = entryFileOf(G_APP_INFO(app->data));
        }
    }
    g_list_free_full(apps, g_object_unref);
    return entry;
}

} // namespace

std::string defaultDesktopEntryForMimeType(const std::string& mimeType) {
    if (GAppInfo* app = g_app_info_get_default_for_type(mimeType.c_str(), FALSE)) {
        const std::string entry = entryFileOf(app);
        g_object_unref(app);
        if (!entry.empty()) {
            return entry;
        }
    }
    return firstApplicationListing(mimeType);
}
