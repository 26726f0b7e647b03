#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A request that did not come back with a 2xx status: no connection, a time-out, an abort, a
// body over its size cap, or an error status.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpReply {
    long status = 0;
    std::string contentType; // as the server sent it, parameters included
    std::string body;        // bytes, never decoded

    // The content type without parameters, blanks and case: "text/plain;charset=x" gives
    // "text/plain".
    std::string mediaType() const;
};

// A multipart/form-data body; the parts go out in the order they were added.
class FormData {
public:
    struct Part {
        std::string name;
        std::string value;    // text fields
        std::string filePath; // file fields: read when the request is sent
        std::string contentType;
    };

    void addField(const std::string& name, const std::string& value);
    // The part's file name is the base name of `path`.
    void addFile(const std::string& name, const std::string& path, const std::string& contentType);
    const std::vector<Part>& parts() const { return parts_; }

private:
    std::vector<Part> parts_;
};

// Every request is bounded: the desktop must never wait on the network for long, and the
// crash reporter takes a longer wait for a frozen program.
struct HttpLimits {
    long connectMs = 10000;
    long totalMs = 45000;
    std::int64_t maxBodyBytes = 256 * 1024 * 1024;
};

struct CurlLibrary;

// One synchronous client; one per thread. Redirects are not followed. The first client loads
// the HTTP library; throws HttpError when it cannot.
class HttpClient {
public:
    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setBasicAuth(const std::string& user, const std::string& password);
    // Every later request ends by this time, whatever is left of its own limit.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    // A transfer under way ends with HttpError soon after the flag is set.
    void setAbortFlag(const std::atomic<bool>* flag);

    // All throw HttpError.
    HttpReply get(const std::string& url);
    // Streams the body into `path`, which must not exist (a link there is never followed); the
    // reply's body stays empty.
    HttpReply getToFile(const std::string& url, const std::string& path);
    HttpReply post(const std::string& url, const FormData& form);

private:
    struct Transfer;
    // Fills the reply's status and content type; the body goes where `transfer` says.
    void perform(const std::string& url, Transfer& transfer, HttpReply& reply);

    const CurlLibrary& lib_;
    void* curl_;
    HttpLimits limits_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    const std::atomic<bool>* abortFlag_ = nullptr;
};

// `text` without the bytes up to the blank (control characters included) at either end.
std::string trimBlanks(std::string text);

// "/"-separated segments each percent-encoded, the separators kept.
std::string escapeUrlPath(const std::string& path);
