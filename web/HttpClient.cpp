#include "web/HttpClient.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

CURL* handle(void* curl) {
    return static_cast<CURL*>(curl);
}

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string trimBlanks(std::string text) {
    const auto isBlank = [](unsigned char c) { return c <= ' '; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlank).base(), text.end());
    return text;
}

std::string HttpReply::mediaType() const {
    return QByteArray::fromStdString(trimBlanks(contentType.substr(0, contentType.find(';'))))
        .toLower()
        .toStdString();
}

void FormData::addField(const std::string& name, const std::string& value) {
    parts_.push_back({name, value, {}, {}});
}

void FormData::addFile(const std::string& name, const std::string& path,
                       const std::string& contentType) {
    parts_.push_back({name, {}, path, contentType});
}

// Where the body goes and what stops it.
struct HttpClient::Transfer {
    std::string* body = nullptr;
    std::FILE* file = nullptr;
    std::int64_t received = 0;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abortFlag = nullptr;

    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const size_t n = size * count;
        t.received += std::int64_t(n);
        if (t.received > t.maxBytes) {
            t.tooLarge = true;
            return 0;
        }
        if (t.file) {
            return std::fwrite(data, 1, n, t.file);
        }
        t.body->append(data, n);
        return n;
    }

    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto& t = *static_cast<Transfer*>(self);
        return t.abortFlag && t.abortFlag->load() ? 1 : 0;
    }
};

void initHttpClients() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string escapeUrlPath(const std::string& path) {
    std::string escaped;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash - start);
        char* part = curl_easy_escape(nullptr, segment.data(), int(segment.size()));
        escaped += part ? part : "";
        curl_free(part);
        if (slash == std::string::npos) {
            return escaped;
        }
        escaped += '/';
        start = slash + 1;
    }
}

HttpClient::HttpClient(HttpLimits limits) : limits_(limits) {
    initHttpClients();
    curl_ = curl_easy_init();
    if (!curl_) {
        throw HttpError("cannot start an HTTP client");
    }
}

HttpClient::~HttpClient() {
    curl_easy_cleanup(handle(curl_));
}

void HttpClient::setBasicAuth(const std::string& user, const std::string& password) {
    curl_easy_setopt(handle(curl_), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(handle(curl_), CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(handle(curl_), CURLOPT_PASSWORD, password.c_str());
}

void HttpClient::setDeadline(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
}

void HttpClient::setAbortFlag(const std::atomic<bool>* flag) {
    abortFlag_ = flag;
}

HttpReply HttpClient::get(const std::string& url) {
    HttpReply reply;
    Transfer transfer;
    transfer.body = &reply.body;
    curl_easy_setopt(handle(curl_), CURLOPT_HTTPGET, 1L);
    perform(url, transfer, reply);
    return reply;
}

HttpReply HttpClient::getToFile(const std::string& url, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbx"));
    if (!file) {
        throw HttpError("cannot write " + path);
    }
    Transfer transfer;
    transfer.file = file.get();
    curl_easy_setopt(handle(curl_), CURLOPT_HTTPGET, 1L);
    HttpReply reply;
    perform(url, transfer, reply);
    if (std::fclose(file.release()) != 0) {
        throw HttpError("cannot write " + path);
    }
    return reply;
}

HttpReply HttpClient::post(const std::string& url, const FormData& form) {
    CURL* curl = handle(curl_);
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl));
    for (const FormData::Part& p : form.parts()) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.name.c_str());
        if (p.filePath.empty()) {
            curl_mime_data(part, p.value.data(), p.value.size());
            continue;
        }
        if (curl_mime_filedata(part, p.filePath.c_str()) != CURLE_OK) {
            throw HttpError("cannot read " + p.filePath);
        }
        const std::string fileName =
            QFileInfo(QString::fromStdString(p.filePath)).fileName().toStdString();
        curl_mime_filename(part, fileName.c_str());
        curl_mime_type(part, p.contentType.c_str());
    }
    // The handle must not keep the body past this call, whatever way it ends.
    struct MimeDetach {
        CURL* curl;
        ~MimeDetach() { curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr); }
    } detach{curl};
    HttpReply reply;
    Transfer transfer;
    transfer.body = &reply.body;
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    perform(url, transfer, reply);
    return reply;
}

void HttpClient::perform(const std::string& url, Transfer& transfer, HttpReply& reply) {
    CURL* curl = handle(curl_);
    long connectMs = limits_.connectMs;
    long totalMs = limits_.totalMs;
    if (deadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              *deadline_ - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            throw HttpError(url + ": no time left");
        }
        connectMs = std::min(connectMs, long(left));
        totalMs = std::min(totalMs, long(left));
    }
    transfer.maxBytes = limits_.maxBodyBytes;
    transfer.abortFlag = abortFlag_;
    // libcurl would otherwise wait for a "100 Continue" that simple servers never send.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    if (transfer.tooLarge) {
        throw HttpError(url + ": the reply is larger than allowed");
    }
    if (code != CURLE_OK) {
        throw HttpError(url + ": " + (error[0] ? error : curl_easy_strerror(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    reply.contentType = type ? type : "";
    if (reply.status < 200 || reply.status > 299) {
        throw HttpError(url + ": status " + std::to_string(reply.status));
    }
}
