#pragma once

#include <cstdint>
#include <string>

// The usage-statistics post: each one runs on a short-lived thread of its own, so the user
// never waits for it. `runningUploadCount` counts the posts under way.
class uploadTime {
public:
    // Raises `runningUploadCount` before the thread starts, so a shutdown that follows at once
    // still waits for it. The thread copies every value and touches no shared state; the count
    // is lowered on the GUI thread when it has ended, so a thread that outlives the program
    // state never reaches it. Errors are swallowed.
    static void Create(const std::string& projID, std::int32_t projTime, const std::string& timeUrl,
                       const std::string& postUrl, const std::string& apiKey);
};

// The post to the statistics address; throws HttpError.
void postRunTime(const std::string& projID, std::int32_t projTime, const std::string& timeUrl,
                 const std::string& postUrl, const std::string& apiKey);

// `uploadTime::Create` with the values of the program state.
void startStatisticsPost();
