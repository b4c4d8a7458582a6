/*
 * Helps build terminal tables. displayWidth decodes UTF-8 and counts columns, pad fills a text out
 * to a width with spaces, fmt groups digits the way ICU does for the user's locale, and format
 * wraps vsnprintf under the C locale so the decimal point stays "." whatever the process locale
 * is.
 */
#include "TolvaneCLI/TextCells.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <memory>

#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/base/UserLocale.hpp"

namespace tolvane::cli {

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // For example, "ab中" measures 4 columns. U+2E80 itself counts one, since the test is
        // strictly greater.
        width += (c > 0x2E80) ? 2 : 1;  // an invalid sequence (c < 0) counts one column
    }
    return width;
}

std::string pad(std::string_view text, size_t width, bool left) {
    const size_t w = displayWidth(text);
    if (w >= width) return std::string(text);
    std::string fill(width - w, ' ');
    return left ? std::string(text) + fill : fill + std::string(text);
}


std::string fmt(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    // The formatter is created once per thread, on first use, with the locale in effect at that
    // moment. The status is not checked, and a null formatter falls back to plain digits.
    thread_local std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createInstance(icu::Locale(userLocaleName().c_str()), UNUM_DECIMAL, status));
    if (formatter) {
        icu::UnicodeString out;
        formatter->format(static_cast<int64_t>(value), out);
        std::string utf8;
        out.toUTF8String(utf8);
        // Empty ICU output also falls back to plain digits.
        if (!utf8.empty()) return utf8;
    }
    return Text::digits(value);
}


std::string format(const char* f, ...) {
    // The C locale object is created once and kept. uselocale changes only the calling thread's
    // locale, and that locale is restored before returning.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const locale_t previous = uselocale(cLocale);
    va_list ap;
    va_start(ap, f);
    va_list copy;
    va_copy(copy, ap);
    // The first pass measures the length on a copy, because a va_list cannot be reused once it has
    // been consumed.
    const int n = std::vsnprintf(nullptr, 0, f, copy);
    va_end(copy);
    std::string out;
    // A result of zero or a negative return yields an empty string. The extra byte holds
    // vsnprintf's terminator and is trimmed afterwards.
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), f, ap);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    uselocale(previous);
    return out;
}

}  // namespace tolvane::cli
