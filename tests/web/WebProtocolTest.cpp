/*
 * Checks the web protocol helpers: signing against fixed expected values, reply-number parsing,
 * media-type matching and URL path escaping. It then tests HttpClient against the local service
 * for single-use time tokens, error statuses, time limits, the abort flag, reply size caps and
 * descriptor inheritance. The `service.set("stall", ...)` calls make the service hold back its
 * answer on one path for the given number of seconds.
 */
#include "web/WebProtocol.h"

#include "StandInService.h"
#include "engine/GeneralRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Values computed with Python's hashlib from the example key and the time "1700000000".
TEST(WebProtocolTest, SignaturesMatchIndependentVectors) {
    // Every signature below uses this same time string together with the test key.
    const std::string time = "1700000000";
    EXPECT_EQ(uploadHash(time, testApiKey),
              "616b380331fae628f2f81a4b4926affc2ecdf7ba264a82cee9e7024a132a5c9e");
    // The scrambled password is also an input to the settings checksum on the next check.
    const std::string pw = scrambleWithKey("secret", testApiKey);
    EXPECT_EQ(pw, "FaSqQA");
    EXPECT_EQ(settingsChecksum(time, "alice", pw, testApiKey),
              "BCFED66BBB1109A863946C008119CB1E5A7E3A08900A4FBC244A18524FB85982");
    const std::string id(255, 'A');
    EXPECT_EQ(statisticsChecksum(time, 42, id, testApiKey),
              "09A760FE79A3FCEBBA0DE8F06DFA1CCD06FFE91C9138C5E2940692ABDE976D9E");
    EXPECT_EQ(statsGuardHash(testApiKey, id, 42),
              "610FDEDE6F1C6BA67F4B3DB704D26E1254508413DD3A25F59353743478B19083");
}

TEST(WebProtocolTest, UploadNumberIsTheWholeTrimmedDecimal) {
    // Blanks around the text are trimmed and then the rest must be one whole signed decimal.
    // Anything else, including "9223372036854775808" (one past INT64_MAX), gives 0.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"12345", 12345},
        {" 12345\r\n", 12345},
        {"-5", -5},
        {"+7", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1 2", 0},
        {"0x10", 0},
    };
    for (const auto& [reply, n] : cases) {
        EXPECT_EQ(parseUploadNumber(reply), n) << reply;
    }
}

TEST(WebProtocolTest, MediaTypeIgnoresParametersAndCase) {
    HttpReply reply;
    reply.contentType = "Text/Plain; charset=UTF-8";
    EXPECT_EQ(reply.mediaType(), "text/plain");
    // "text/plainx" must not match, so the media type is compared whole, not by prefix.
    reply.contentType = "text/plainx";
    EXPECT_NE(reply.mediaType(), "text/plain");
}

class HttpClientTest : public ::testing::Test {
protected:
    // Each test fails at once if the service process did not report a port.
    void SetUp() override { ASSERT_TRUE(service.running()); }
    StandInService service;
};

TEST_F(HttpClientTest, TimeTokenIsTrimmedAndSingleUse) {
    HttpClient client;
    const std::string timeAddress = service.base() + "/software/tm/api/time.php";
    const std::string first = fetchTimeToken(client, timeAddress);
    const std::string second = fetchTimeToken(client, timeAddress);
    // Two fetches in a row must return different tokens.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, trimBlanks(first));
    ASSERT_FALSE(first.empty());

    // The service takes a token once: the second post with it is refused.
    for (int i = 0; i < 2; ++i) {
        FormData form;
        form.addField("time", first);
        form.addField("projTime", "1");
        form.addField("projID", "A");
        form.addField("checksum", statisticsChecksum(first, 1, "A", testApiKey));
        client.post(service.base() + "/software/tm/api/runTimes.php", form);
    }
    const auto posts = service.requestsTo("api/runTimes.php");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0]["accepted"].toBool());
    EXPECT_FALSE(posts[1]["accepted"].toBool());
}

TEST_F(HttpClientTest, ErrorStatusesAndUnreachableServersThrow) {
    // The last field is the reply size cap, which RepliesOverTheSizeCapAreRefused lowers to 8.
    HttpClient client({2000, 5000, 1 << 20});
    // A path the service does not serve.
    EXPECT_THROW(client.get(service.base() + "/software/tm/nothing"), HttpError);
    EXPECT_THROW(client.get(service.base() + "/software/tm/updater/files.php"), HttpError)
        << "401 without credentials";
    // Nothing listens on port 1, so the connection itself fails and throws.
    EXPECT_THROW(client.get("http://127.0.0.1:1/"), HttpError);
}

TEST_F(HttpClientTest, StalledReplyEndsAtTheTimeLimit) {
    // The service holds the time.php answer back for 30 seconds.
    service.set("stall", "/software/tm/api/time.php,30");
    HttpClient client({2000, 1500, 1 << 20});
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(client.get(service.base() + "/software/tm/api/time.php"), HttpError);
    EXPECT_LT(timer.elapsed(), 20000) << "ended long before the stalled answer";
    // At least 1400 ms must pass, just under the 1500 ms limit, which allows for timer
    // granularity.
    EXPECT_GE(timer.elapsed(), 1400);
}

TEST_F(HttpClientTest, AbortFlagEndsATransferAtOnce) {
    service.set("stall", "/software/tm/api/time.php,30");
    std::atomic<bool> abort{false};
    HttpClient client;
    client.setAbortFlag(&abort);
    QElapsedTimer timer;
    timer.start();
    // After 300 ms the thread raises the flag, while `get` is still waiting on the stalled answer.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort = true;
    });
    EXPECT_THROW(client.get(service.base() + "/software/tm/api/time.php"), HttpError);
    stopper.join();
    EXPECT_LT(timer.elapsed(), 20000) << "ended long before the stalled answer";
}

TEST_F(HttpClientTest, RepliesOverTheSizeCapAreRefused) {
    HttpClient client({2000, 5000, 8});
    // The time token reply is longer than 8 bytes, so both the in-memory get and the file download
    // must throw.
    EXPECT_THROW(client.get(service.base() + "/software/tm/api/time.php"), HttpError);
    // The process id in the file name keeps concurrent test runs from sharing the file.
    const std::string file = QDir::tempPath().toStdString() + "/capped-" +
                             std::to_string(QCoreApplication::applicationPid());
    EXPECT_THROW(client.getToFile(service.base() + "/software/tm/api/time.php", file), HttpError);
    // Removes any partial file the refused download left behind.
    std::remove(file.c_str());
}

// A program started while a download runs must not inherit the file being written: a new
// program file that another process holds open for writing cannot be run (a restart after an
// update would start nothing).
TEST_F(HttpClientTest, AFileBeingDownloadedIsNotHeldByAProgramStartedMeanwhile) {
    // A 2-second stall keeps the download, and its open file, running while a child process is
    // spawned.
    service.set("stall", "/software/tm/api/time.php,2");
    const std::string file = QDir::tempPath().toStdString() + "/downloading-" +
                             std::to_string(QCoreApplication::applicationPid());
    std::thread download([&] {
        try {
            HttpClient().getToFile(service.base() + "/software/tm/api/time.php", file);
        } catch (const HttpError&) {
        }
    });
    // Waits up to 1000 × 10 ms = 10 seconds for the download to create the file.
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // posix_spawnp takes a non-const argv, so the arguments live in writable arrays.
    char sleepName[] = "sleep";
    char seconds[] = "5";
    char* arguments[] = {sleepName, seconds, nullptr};
    pid_t child = 0;
    // The spawned `sleep` gets every descriptor of this process that is not closed on exec.
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
    bool held = false;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
        std::error_code error;
        // The error_code form keeps an entry that vanished from throwing; once a match is found,
        // `held` stays true.
        held = held || std::filesystem::read_symlink(entry.path(), error) == file;
    }
    // The child is killed and reaped before the download thread is joined.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    download.join();
    std::remove(file.c_str());
    EXPECT_FALSE(held);
}

TEST(WebProtocolTest, UpdaterPathsKeepTheirSlashesOnly) {
    // Space, '#' and '?' become %20, %23 and %3F, while '/' stays.
    EXPECT_EQ(escapeUrlPath("lib/a b#1?.so"), "lib/a%20b%231%3F.so");
    EXPECT_EQ(escapeUrlPath("plain.txt"), "plain.txt");
}
