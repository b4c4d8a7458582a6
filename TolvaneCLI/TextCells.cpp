#include "TolvaneCLI/TextCells.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <vector>

namespace tolvane::cli {

size_t displayWidth(std::string_view text) {
    size_t width = 0;
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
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

namespace {


// Boundaries of the user-perceived characters of a UTF-8 text, as byte offsets (first is 0).
std::vector<size_t> characterBoundaries(std::string_view text) {
    std::vector<size_t> bounds{0};
    if (text.empty()) return bounds;
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!it) {
        for (size_t i = 1; i <= text.size(); ++i) bounds.push_back(i);
        return bounds;
    }
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        bounds.push_back(static_cast<size_t>(p));
    utext_close(ut);
    if (bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

}  // namespace

std::string userLocaleName() {
    const std::string name = icu::Locale::getDefault().getName();
    // ICU maps the C and POSIX locales to en_US_POSIX, whose patterns have no grouping.
    if (name.empty() || name == "c" || name == "C" || name.rfind("en_US_POSIX", 0) == 0) return "en_US";
    return name;
}

std::string fmt(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::NumberFormat> formatter(
        icu::NumberFormat::createInstance(icu::Locale(userLocaleName().c_str()), UNUM_DECIMAL, status));
    if (formatter) {
        icu::UnicodeString out;
        formatter->format(static_cast<int64_t>(value), out);
        std::string utf8;
        out.toUTF8String(utf8);
        if (!utf8.empty()) return utf8;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

size_t characterCount(std::string_view text) { return characterBoundaries(text).size() - 1; }

std::string firstCharacters(std::string_view text, size_t n) {
    auto b = characterBoundaries(text);
    if (n + 1 >= b.size()) return std::string(text);
    return std::string(text.substr(0, b[n]));
}

std::string lastCharacters(std::string_view text, size_t n) {
    auto b = characterBoundaries(text);
    const size_t count = b.size() - 1;
    if (n >= count) return std::string(text);
    return std::string(text.substr(b[count - n]));
}

std::string format(const char* f, ...) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const locale_t previous = uselocale(cLocale);
    va_list ap;
    va_start(ap, f);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, f, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), f, ap);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    uselocale(previous);
    return out;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace tolvane::cli
