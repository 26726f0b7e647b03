/*
 * Wraps one libcurl easy handle, reached through the lazily loaded library table, into a blocking
 * client whose requests are all bounded in connect time, total time and body size. get, getToFile
 * and post each set the method and point a Transfer at the destination of the body. perform then
 * applies the limits, deadline, abort flag and fixed options, runs the request and turns every
 * failure into HttpError. The Transfer callbacks enforce the size cap and the abort flag while
 * data flows. The handle keeps its options between requests, so options tied to per-call storage
 * are cleared before each call returns.
 */
#include "web/HttpClient.h"

#include "web/CurlLibrary.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// curl_ is held as void* in the header so that curl.h stays out of it; this restores the real
// type.
CURL* handle(void* curl) {
    return static_cast<CURL*>(curl);
}

// These deleters let unique_ptr free curl objects through the same loaded library.
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curlLibrary().mimeFree(mime); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curlLibrary().slistFreeAll(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string trimBlanks(std::string text) {
    // Every byte up to and including space counts as blank, control characters too. Example: "\t x
    // \r\n" gives "x".
    const auto isBlank = [](unsigned char c) { return c <= ' '; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isBlank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isBlank).base(), text.end());
    return text;
}

std::string HttpReply::mediaType() const {
    // Example: " Text/HTML ; charset=utf-8" keeps " Text/HTML ", trims to "Text/HTML" and lowers
    // to "text/html". With no ';', find gives npos and the whole string is kept.
    return QByteArray::fromStdString(trimBlanks(contentType.substr(0, contentType.find(';'))))
        .toLower()
        .toStdString();
}

void FormData::addField(const std::string& name, const std::string& value) {
    // An empty filePath marks a text field; post relies on that to choose between data parts and
    // file parts.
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
    // Counts every body byte against maxBytes, whether it goes to body or to file.
    std::int64_t received = 0;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abortFlag = nullptr;

    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        // Returning a count other than n makes libcurl stop the transfer with a write error;
        // tooLarge lets perform report the size cap instead of that error. Example: maxBytes 100
        // and two chunks of 60 make received 120 on the second chunk, which returns 0.
        const size_t n = size * count;
        t.received += std::int64_t(n);
        if (t.received > t.maxBytes) {
            t.tooLarge = true;
            return 0;
        }
        if (t.file) {
            // A short fwrite returns fewer bytes than it was given, which also ends the transfer.
            return std::fwrite(data, 1, n, t.file);
        }
        t.body->append(data, n);
        return n;
    }

    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto& t = *static_cast<Transfer*>(self);
        // A nonzero return aborts the transfer; libcurl calls this regularly while the request
        // runs, even when no data moves.
        return t.abortFlag && t.abortFlag->load() ? 1 : 0;
    }
};

std::string escapeUrlPath(const std::string& path) {
    std::string escaped;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // Everything but the unreserved characters of RFC 3986, in upper-case hexadecimal.
        escaped += QByteArray::fromStdString(path.substr(start, slash - start))
                       .toPercentEncoding()
                       .toStdString();
        if (slash == std::string::npos) {
            return escaped;
        }
        escaped += '/';
        start = slash + 1;
    }
}

HttpClient::HttpClient(HttpLimits limits) : lib_(curlLibrary()), limits_(limits) {
    // Each client owns its own easy handle and frees it in the destructor.
    curl_ = lib_.easyInit();
    if (!curl_) {
        throw HttpError("cannot start an HTTP client");
    }
}

HttpClient::~HttpClient() {
    lib_.easyCleanup(handle(curl_));
}

void HttpClient::setBasicAuth(const std::string& user, const std::string& password) {
    lib_.easySetopt(handle(curl_), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    // libcurl copies string options, so user and password need not outlive this call.
    lib_.easySetopt(handle(curl_), CURLOPT_USERNAME, user.c_str());
    lib_.easySetopt(handle(curl_), CURLOPT_PASSWORD, password.c_str());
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
    lib_.easySetopt(handle(curl_), CURLOPT_HTTPGET, 1L);
    perform(url, transfer, reply);
    return reply;
}

HttpReply HttpClient::getToFile(const std::string& url, const std::string& path) {
    // Closed on exec: a program started meanwhile that kept the file open for writing would make
    // a downloaded program file impossible to run.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbxe"));
    if (!file) {
        throw HttpError("cannot write " + path);
    }
    Transfer transfer;
    transfer.file = file.get();
    lib_.easySetopt(handle(curl_), CURLOPT_HTTPGET, 1L);
    HttpReply reply;
    perform(url, transfer, reply);
    // Buffered data is written out at close, so a failing close means a truncated file. release
    // keeps the deleter from closing the file again.
    if (std::fclose(file.release()) != 0) {
        throw HttpError("cannot write " + path);
    }
    return reply;
}

HttpReply HttpClient::post(const std::string& url, const FormData& form) {
    CURL* curl = handle(curl_);
    std::unique_ptr<curl_mime, MimeDeleter> mime(lib_.mimeInit(curl));
    for (const FormData::Part& p : form.parts()) {
        curl_mimepart* part = lib_.mimeAddpart(mime.get());
        lib_.mimeName(part, p.name.c_str());
        if (p.filePath.empty()) {
            lib_.mimeData(part, p.value.data(), p.value.size());
            continue;
        }
        // A nonzero code ends the post before anything is sent.
        if (lib_.mimeFiledata(part, p.filePath.c_str()) != CURLE_OK) {
            throw HttpError("cannot read " + p.filePath);
        }
        const std::string fileName =
            QFileInfo(QString::fromStdString(p.filePath)).fileName().toStdString();
        lib_.mimeFilename(part, fileName.c_str());
        lib_.mimeType(part, p.contentType.c_str());
    }
    // The handle must not keep the body past this call, whatever way it ends.
    struct MimeDetach {
        const CurlLibrary& lib;
        CURL* curl;
        ~MimeDetach() { lib.easySetopt(curl, CURLOPT_MIMEPOST, nullptr); }
    } detach{lib_, curl};
    HttpReply reply;
    Transfer transfer;
    transfer.body = &reply.body;
    lib_.easySetopt(curl, CURLOPT_MIMEPOST, mime.get());
    perform(url, transfer, reply);
    return reply;
}

void HttpClient::perform(const std::string& url, Transfer& transfer, HttpReply& reply) {
    CURL* curl = handle(curl_);
    long connectMs = limits_.connectMs;
    long totalMs = limits_.totalMs;
    // Example: limits of 10000 and 45000 ms with 3000 ms left before the deadline make both
    // time-outs 3000 ms.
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
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(lib_.slistAppend(nullptr, "Expect:"));
    char error[CURL_ERROR_SIZE] = {};
    lib_.easySetopt(curl, CURLOPT_URL, url.c_str());
    lib_.easySetopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Redirects are not followed, so a 3xx reply reaches the status check below and throws.
    lib_.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib_.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which a client on a worker thread needs.
    lib_.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib_.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    lib_.easySetopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
    lib_.easySetopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    lib_.easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The transfer-info callback is only called when progress is switched on.
    lib_.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib_.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    lib_.easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    lib_.easySetopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = lib_.easyPerform(curl);
    // The header list and error buffer die at the end of this call, so the handle must drop them
    // first, whether or not the request succeeded.
    lib_.easySetopt(curl, CURLOPT_HTTPHEADER, nullptr);
    lib_.easySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    // Checked before the result code because hitting the cap also fails with a write error code.
    if (transfer.tooLarge) {
        throw HttpError(url + ": the reply is larger than allowed");
    }
    if (code != CURLE_OK) {
        // Uses the detailed message when libcurl wrote one into the buffer; otherwise the generic
        // text for the code.
        throw HttpError(url + ": " + (error[0] ? error : lib_.easyStrerror(code)));
    }
    lib_.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* type = nullptr;
    lib_.easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    reply.contentType = type ? type : "";
    // Status and content type are already filled, but the throw means the caller never sees the
    // reply.
    if (reply.status < 200 || reply.status > 299) {
        throw HttpError(url + ": status " + std::to_string(reply.status));
    }
}
