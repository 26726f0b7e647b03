/*
 * Counts update requests and keeps the latest URL in one file-local record that callers can read
 * and reset.
 */
#include "app/UpdateTrigger.h"

namespace {
UpdateRequests requests;
}

void startUpdater(const std::string& url) {
    ++requests.count;
    requests.lastUrl = url;
}

const UpdateRequests& updateRequests() {
    return requests;
}

void resetUpdateRequests() {
    requests = UpdateRequests{};
}
