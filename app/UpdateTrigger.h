#pragma once

#include <string>

// Asks the self-updater to run against `url` (a path below the service host). Until the
// updater is part of the program the request is only recorded.
void startUpdater(const std::string& url);

struct UpdateRequests {
    int count = 0;
    std::string lastUrl;
};
const UpdateRequests& updateRequests();
void resetUpdateRequests();
