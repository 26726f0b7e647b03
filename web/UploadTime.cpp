/*
 * Posts usage statistics without blocking the caller. Create raises the running count on the
 * calling thread, then starts a detached thread that builds its own client, signs and posts the
 * values, and queues the decrement back to the application thread. If the thread cannot be
 * started, the raise is undone at once. If there is no application instance, the decrement is
 * never queued.
 */
#include "web/UploadTime.h"

#include "engine/Vars.h"
#include "web/HttpClient.h"
#include "web/WebProtocol.h"

#include <QCoreApplication>
#include <thread>

namespace {

// Both requests together end well within the time shutdown waits for the posts.
constexpr HttpLimits statisticsLimits{10000, 14000, 64 * 1024};

// Every change to the count goes through uploadCountLock, from the caller's thread and from the
// GUI thread.
void changeRunningUploadCount(int delta) {
    Vars& v = vars();
    std::lock_guard lock(v.services.uploadCountLock);
    v.services.runningUploadCount += delta;
}

void lowerCountOnGuiThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [] {
                // Once the program state is torn down, a late queued decrement does nothing
                // instead of touching it.
                if (globalsReady()) {
                    changeRunningUploadCount(-1);
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace

void postRunTime(const std::string& projID, std::int32_t projTime, const std::string& timeUrl,
                 const std::string& postUrl, const std::string& apiKey) {
    // This client has only the statistics limits, not the deadline of an editor action.
    HttpClient client(statisticsLimits);
    const std::string token = fetchTimeToken(client, timeUrl);
    FormData form;
    form.addField("time", token);
    form.addField("projTime", std::to_string(projTime));
    form.addField("projID", projID);
    form.addField("checksum", statisticsChecksum(token, projTime, projID, apiKey));
    // The reply is ignored; only a thrown error marks a failed post.
    client.post(postUrl, form);
}

void uploadTime::Create(const std::string& projID, std::int32_t projTime,
                        const std::string& timeUrl, const std::string& postUrl,
                        const std::string& apiKey) {
    changeRunningUploadCount(+1);
    try {
        // The capture by value gives the thread its own copies of all five values.
        std::thread([=] {
            try {
                postRunTime(projID, projTime, timeUrl, postUrl, apiKey);
            } catch (const std::exception&) {
                // Statistics never bother the user.
            }
            lowerCountOnGuiThread();
        }).detach();
    } catch (const std::system_error&) {
        // When no thread could be started, the count is lowered here because no thread will lower
        // it.
        changeRunningUploadCount(-1);
    }
}

void startStatisticsPost() {
    const Vars& v = vars();
    uploadTime::Create(v.services.appSettings.statsId, v.services.appSettings.statsTotalTime,
                       serviceUrl(v.services.service, timeUrl),
                       serviceUrl(v.services.service, runTimesUrl), v.services.service.apiKey);
}
