#pragma once
#include <cstddef>
#include <string>

#include "TolvaneCore/base/Error.hpp"

namespace tolvane {

/// A download that did not complete: refused address, transport or TLS failure, time-out, or a body
/// over the size limit. what() is the reason.
class DownloadError : public Error {
public:
    using Error::Error;
};

namespace HttpsGet {

inline constexpr size_t defaultBodyLimit = size_t{32} << 20;

/// GETs `url` and returns the whole body, whatever the HTTP status. Only https:// addresses are
/// accepted, also for redirects; certificates are verified. Throws DownloadError.
std::string fetch(const std::string& url, double timeoutSeconds = 30, size_t bodyLimit = defaultBodyLimit);

}  // namespace HttpsGet
}  // namespace tolvane
