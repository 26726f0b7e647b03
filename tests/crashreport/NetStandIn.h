/*
 * Runs one helper server as a child process of the test and reads back what it recorded. The
 * constructor starts the script with the caller's arguments plus a record file and a deadline. It
 * then reads the first output line "PORT n" to learn the port, and records() polls the record
 * file. Each object owns its process, which the destructor kills and waits for.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <string>
#include <vector>

#ifndef NET_STAND_INS
#define NET_STAND_INS TAMBERLY_TEST_SCRIPTS "/net_stand_ins.py"
#endif

// One stand-in server of net_stand_ins.py on 127.0.0.1, ended with the test.
class NetStandIn {
public:
    NetStandIn(const std::string& folder, const QStringList& arguments) {
        // The static counter gives each instance in the test process its own record file.
        record_ = QString::fromStdString(folder + "/record" + std::to_string(++count_) + ".json");
        // Error output goes straight to the test's own, so only standard output is read for the
        // port line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(qEnvironmentVariable("TAMBERLY_PYTHON", "/usr/bin/python3"),
                       QStringList{QStringLiteral(NET_STAND_INS)} + arguments +
                           QStringList{"--record", record_, "--deadline", "20"});
        // If no line arrives within 60 seconds, or the line does not start with "PORT ", port()
        // stays 0.
        if (process_.waitForReadyRead(60000)) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port_ = std::uint16_t(line.mid(5).toInt());
            }
        }
    }
    ~NetStandIn() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    std::uint16_t port() const { return port_; }

    // What the server recorded, waiting up to `seconds` for that many entries.
    std::vector<QJsonObject> records(int wantedCount = 1, int seconds = 30) const {
        std::vector<QJsonObject> entries;
        // Polls every 50 ms, seconds * 20 times, rereading the whole file and parsing each
        // non-empty line as one JSON object. When time runs out it returns whatever it has,
        // possibly fewer entries than wanted.
        for (int wait = 0; wait < seconds * 20; ++wait) {
            entries.clear();
            QFile file(record_);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    if (!line.isEmpty()) {
                        entries.push_back(QJsonDocument::fromJson(line).object());
                    }
                }
            }
            if (int(entries.size()) >= wantedCount) {
                break;
            }
            QThread::msleep(50);
        }
        return entries;
    }

private:
    static inline int count_ = 0;
    QProcess process_;
    QString record_;
    std::uint16_t port_ = 0;
};
