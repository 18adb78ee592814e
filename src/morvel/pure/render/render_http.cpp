// The real transport of the render client: one HTTPS POST through libcurl.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "morvel/pure/render/render.h"
#include "util/text.h"

namespace morvel::render {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("the HTTP library did not start");
    });
}

struct Collected {
    std::string body;
    bool too_long = false;
};

// Keeps the answer up to MAX_ANSWER_BYTES; one byte past it ends the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
    auto* c = static_cast<Collected*>(into);
    const std::size_t n = size * count;
    if (n > MAX_ANSWER_BYTES - c->body.size()) {
        c->too_long = true;
        return 0;
    }
    c->body.append(data, n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void set(CURL* c, CURLoption option, auto value) {
    if (curl_easy_setopt(c, option, value) != CURLE_OK)
        throw std::runtime_error("the HTTP library refused one of the request's settings");
}

}  // namespace

HttpAnswer _http_post(const std::string& url, const Headers& headers, const std::string& body, double timeout,
                      double deadline) {
    // The key travels in a header: never over anything but a checked TLS link.
    if (util::lower(url.substr(0, 8)) != "https://")
        throw std::runtime_error("refused: the render endpoint " + url + " is not an https:// address");
    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw std::runtime_error("the HTTP library could not make a request");
    CURL* c = curl.get();
    char error[CURL_ERROR_SIZE] = {0};
    Collected answer;

    curl_slist* raw = nullptr;
    for (const auto& [name, value] : headers) {
        curl_slist* next = curl_slist_append(raw, (name + ": " + value).c_str());
        if (!next) {
            curl_slist_free_all(raw);
            throw std::runtime_error("out of memory for the request headers");
        }
        raw = next;
    }
    // No headers of the library's own beyond HTTP's framing.
    for (const char* drop : {"Accept:", "Expect:"}) {
        curl_slist* next = curl_slist_append(raw, drop);
        if (!next) {
            curl_slist_free_all(raw);
            throw std::runtime_error("out of memory for the request headers");
        }
        raw = next;
    }
    std::unique_ptr<curl_slist, ListDeleter> list(raw);

    const long seconds = timeout >= 1 ? static_cast<long>(timeout) : 1L;
    const long whole = deadline >= 1 ? static_cast<long>(deadline) : 1L;
    set(c, CURLOPT_ERRORBUFFER, error);
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_VERBOSE, 0L);
    set(c, CURLOPT_URL, url.c_str());
    set(c, CURLOPT_PROTOCOLS_STR, "https");
    set(c, CURLOPT_FOLLOWLOCATION, 0L);
    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = ca_file();
    if (!ca.empty()) {
        // Only the authorities of the setting: not the system's as well.
        set(c, CURLOPT_CAINFO, ca.c_str());
        set(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    set(c, CURLOPT_POST, 1L);
    set(c, CURLOPT_POSTFIELDS, body.data());
    set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    set(c, CURLOPT_HTTPHEADER, list.get());
    set(c, CURLOPT_CONNECTTIMEOUT, seconds);
    // A wait for data longer than the time-out (less than a byte a second)
    // ends the request.
    set(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(c, CURLOPT_LOW_SPEED_TIME, seconds);
    // However the data comes, the whole request ends by the deadline.
    set(c, CURLOPT_TIMEOUT, whole);
    // An answer that announces more than is ever read is not waited for.
    set(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_ANSWER_BYTES));
    set(c, CURLOPT_WRITEFUNCTION, &collect);
    set(c, CURLOPT_WRITEDATA, &answer);

    const CURLcode rc = curl_easy_perform(c);
    if (answer.too_long || rc == CURLE_FILESIZE_EXCEEDED)
        throw std::runtime_error("the answer is longer than " + std::to_string(MAX_ANSWER_BYTES >> 20) +
                                 " MiB; it was not read");
    if (rc != CURLE_OK) throw std::runtime_error(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return {static_cast<int>(status), std::move(answer.body)};
}

}  // namespace morvel::render
