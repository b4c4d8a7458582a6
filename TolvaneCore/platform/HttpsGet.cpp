/*
 * Downloads one HTTPS resource into memory with libcurl. fetch checks the scheme, sets up curl
 * once per process, and configures an easy handle that stays on HTTPS across redirects and
 * verifies certificates. The body streams through append into a Body that enforces the size cap.
 * Every failure, an over-limit body included, becomes a DownloadError.
 */
#include "TolvaneCore/platform/HttpsGet.hpp"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace tolvane::HttpsGet {

namespace {

struct Body {
    std::string bytes;
    size_t limit = 0;
    bool tooLarge = false;
};

size_t append(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    // Written so the subtraction cannot wrap: bytes never grows past limit, so limit - size is the
    // room left. With a 32 MiB limit and 32 MiB already stored, any further non-empty chunk is
    // refused.
    if (n > body->limit - body->bytes.size()) {
        body->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    body->bytes.append(data, n);
    return n;
}

void initialiseOnce() {
    static std::once_flag once;
    // curl_global_init runs at most once, even when several threads call fetch at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string tooLargeText(size_t limit) {
    // The limit is shown in whole MiB, rounded down: 32 << 20 prints 32, and a limit under 1 MiB
    // prints 0.
    return "下载的内容超过 " + std::to_string(limit >> 20) + " MiB";
}

}  // namespace

std::string fetch(const std::string& url, double timeoutSeconds, size_t bodyLimit) {
    if (url.rfind("https://", 0) != 0) throw DownloadError("只允许 HTTPS 地址：" + url);
    initialiseOnce();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw DownloadError(curl_easy_strerror(CURLE_FAILED_INIT));

    Body body;
    body.limit = bodyLimit;
    char detail[CURL_ERROR_SIZE] = {};
    // Non-finite or non-positive timeouts, and those of a day or more, fall back to 30 s; 2.5 s
    // becomes 2500 ms.
    const long timeoutMs = std::isfinite(timeoutSeconds) && timeoutSeconds > 0 && timeoutSeconds < 86400
                               ? static_cast<long>(timeoutSeconds * 1000)
                               : 30000L;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

    const CURLcode rc = curl_easy_perform(h);
    // Checked before rc. An abort from append surfaces as a write error, and the declared-size
    // check surfaces as CURLE_FILESIZE_EXCEEDED; both get the same message.
    if (body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) throw DownloadError(tooLargeText(bodyLimit));
    if (rc != CURLE_OK) throw DownloadError(detail[0] ? std::string(detail) : std::string(curl_easy_strerror(rc)));
    return std::move(body.bytes);
}

}  // namespace tolvane::HttpsGet
