/*
 * Masks e-mail addresses inside text. One ICU pattern is compiled on first use. maskEmails walks
 * its matches directly over the UTF-8 bytes, passes each matched span to masked, and copies the
 * text between matches unchanged. If the pattern, the UText or the matcher cannot be set up, the
 * input comes back untouched.
 */
#include "TolvaneCore/accounts/Privacy.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>

namespace tolvane::Privacy {

namespace {

const icu::RegexPattern* emailPattern() {
    // Compiled on the first call only; a compile failure leaves a null pattern, which maskEmails
    // treats as nothing to mask.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})"), 0, status));
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    return pattern.get();
}

/// The masked form of one matched address (ASCII only, by the pattern).
std::string masked(std::string_view address) {
    auto at = address.find('@');
    std::string_view local = address.substr(0, at);
    std::string_view domain = at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
    if (at == std::string_view::npos || local.empty() || domain.empty()) return std::string(address);
    // Takes the last non-empty label of the domain, skipping trailing dots: for "example.com",
    // end=11 and rfind finds the dot at 7, giving "com"; for "com.", the first pass gives
    // begin=4=end, so end steps back to the dot and the next pass gives "com".
    std::string_view lastLabel;
    size_t end = domain.size();
    while (end > 0) {
        size_t dot = domain.rfind('.', end - 1);
        size_t begin = dot == std::string_view::npos ? 0 : dot + 1;
        if (begin < end) {
            lastLabel = domain.substr(begin, end - begin);
            break;
        }
        if (dot == std::string_view::npos) break;
        end = dot;
    }
    return std::string(local.substr(0, 1)) + "•••@•••." + std::string(lastLabel);
}

}  // namespace

std::string maskEmails(std::string_view text) {
    const icu::RegexPattern* pattern = emailPattern();
    if (pattern == nullptr || text.empty()) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status) || !matcher) {
        utext_close(ut);
        return std::string(text);
    }
    matcher->reset(ut);
    // Matches do not overlap, so building the result front to back equals replacing back to front.
    std::string result;
    int64_t copied = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        // On UTF-8 text the native indexes are byte offsets.
        int64_t start = matcher->start64(status);
        int64_t end = matcher->end64(status);
        if (U_FAILURE(status)) break;
        // Copies the unmatched bytes since the previous match, then the masked match; the text
        // after the last match is appended after the loop.
        result.append(text.substr(static_cast<size_t>(copied), static_cast<size_t>(start - copied)));
        result += masked(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        copied = end;
    }
    result.append(text.substr(static_cast<size_t>(copied)));
    // The matcher is destroyed before the UText it was reset onto is closed.
    matcher.reset();
    utext_close(ut);
    return result;
}

}  // namespace tolvane::Privacy
