/*
 * Runs a local Python web service as a child process for each test object and talks to it over
 * HttpClient. The constructor reads the port from the service's first line of output. `set`
 * changes the service's behaviour through its /control address, and `requests` reads back what it
 * logged through /log. WebFixture then writes an ini file that points the program's globals at
 * that port with the shared test key and password. `initGlobals` runs only after the service is
 * up, and `freeGlobals` undoes it in TearDown.
 */
#pragma once

#include "engine/Vars.h"
#include "web/HttpClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef STAND_IN_SERVICE_SCRIPT
// A build can define the script path itself; otherwise it is the script under the test scripts
// folder.
#define STAND_IN_SERVICE_SCRIPT TAMBERLY_TEST_SCRIPTS "/stand_in_service.py"
#endif

// The same key goes both to the service on its command line and into the ini file, so signatures
// made by the program and checked by the service agree.
inline const std::string testApiKey =
    "5D0C45B61F7C66A5B8F7B8813F4A11D6D7A9402D3E0A89D86B95D56F1C0F79C9";
inline const std::string testUpdaterPassword = "k5dnvo2#";

// The stand-in web service on 127.0.0.1 for one test; it ends with the test, or by itself
// after its deadline.
class StandInService {
public:
    // If the process fails to start or prints nothing usable, `port_` stays 0 and `running()`
    // reports false, which the fixtures assert on.
    explicit StandInService(const std::string& updaterFiles = ".") {
        // Only stderr is forwarded to the test's own output; stdout stays readable so the port
        // line can be taken from it.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3"),
                       {QStringLiteral(STAND_IN_SERVICE_SCRIPT), "--api-key",
                        QString::fromStdString(testApiKey), "--updater-password",
                        QString::fromStdString(testUpdaterPassword), "--files",
                        QString::fromStdString(updaterFiles), "--deadline", "120"});
        // Waits up to 60 seconds for the first output from the service.
        if (process_.waitForReadyRead(60000)) {
            const QByteArray line = process_.readLine().trimmed();
            // For example, "PORT 40123" gives 40123 from the text after the five-character prefix.
            // Any other first line leaves the port at 0.
            if (line.startsWith("PORT ")) {
                port_ = line.mid(5).toInt();
            }
        }
    }
    // Kills the service, then waits up to 5 seconds so the process is reaped before the object
    // goes away.
    ~StandInService() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool running() const { return port_ > 0; }

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string base() const { return "http://" + host(); }

    // A failure knob: name=value until changed.
    void set(const std::string& name, const std::string& value) {
        HttpClient client;
        // The reply is ignored; the change applies to all requests that follow.
        client.get(base() + "/control?" + name + "=" + value);
    }

    // Every request so far, oldest first, as the service logged it.
    std::vector<QJsonObject> requests() const {
        HttpClient client;
        std::vector<QJsonObject> entries;
        for (const QByteArray& line :
             QByteArray::fromStdString(client.get(base() + "/log").body).split('\n')) {
            if (!line.isEmpty()) {
                entries.push_back(QJsonDocument::fromJson(line).object());
            }
        }
        return entries;
    }
    // The requests to one path below "/software/tm/".
    std::vector<QJsonObject> requestsTo(const std::string& path) const {
        std::vector<QJsonObject> found;
        for (const QJsonObject& e : requests()) {
            // The whole path must match. For example, `requestsTo("api/runTimes.php")` keeps only
            // entries whose path is "/software/tm/api/runTimes.php".
            if (e["path"].toString().toStdString() == "/software/tm/" + path) {
                found.push_back(e);
            }
        }
        return found;
    }

private:
    QProcess process_;
    int port_ = 0;
};

// The names of a logged form's parts, in order.
inline std::vector<std::string> partNames(const QJsonObject& request) {
    std::vector<std::string> names;
    for (const QJsonValue& p : request["parts"].toArray()) {
        names.push_back(p.toObject()["name"].toString().toStdString());
    }
    return names;
}

// Returns the first part with that name, or an empty object when there is none.
inline QJsonObject part(const QJsonObject& request, const std::string& name) {
    for (const QJsonValue& p : request["parts"].toArray()) {
        if (p.toObject()["name"].toString().toStdString() == name) {
            return p.toObject();
        }
    }
    return {};
}

// Fresh program state in a temporary folder whose web service is the stand-in.
class WebFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The service member is built before SetUp runs, so its start-up is checked here before
        // any file is written.
        ASSERT_TRUE(service.running());
        ASSERT_TRUE(folder.isValid());
        QFile ini(folder.filePath("tamberly.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[web]\nscheme=http://\nhost=%1\n[secrets]\napiKey=%2\n"
                          "updaterPassword=\"%3\"\n")
                      .arg(QString::fromStdString(service.host()),
                           QString::fromStdString(testApiKey),
                           QString::fromStdString(testUpdaterPassword))
                      .toUtf8());
        ini.close();
        // The folder path gets a trailing slash before it is passed to `initGlobals`.
        initGlobals(folder.path().toStdString() + "/");
        // These checks confirm that the globals were read from the ini file just written.
        ASSERT_EQ(vars().services.service.host, service.host());
        ASSERT_EQ(vars().services.service.updaterPassword, testUpdaterPassword);
    }
    void TearDown() override { freeGlobals(); }

    std::vector<std::string> log() const { return vars().services.logLines.snapshot(); }
    std::vector<std::string> logSince(std::size_t first) const {
        const std::vector<std::string> lines = log();
        // `first` is clamped to the log size, so a start past the end gives an empty vector. For
        // example, first = 5 with 3 lines returns nothing.
        return {lines.begin() + std::ptrdiff_t(std::min(first, lines.size())), lines.end()};
    }

    // Members are built in declaration order, so the service starts before the temporary folder is
    // made. They are destroyed in reverse order.
    StandInService service;
    QTemporaryDir folder;
};
