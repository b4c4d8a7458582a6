/*
 * Packs a session's per-model totals into one byte string and reads them back. Each number takes
 * seven bits per byte, low bits first, and the high bit marks that another byte follows. Signed
 * numbers are zig-zagged first, so small negative values stay short.
 */
#include "TolvaneCore/usage/SessionTotals.hpp"

namespace tolvane {

namespace {

// Example: 300 is written as 0xAC (its low seven bits 0x2C with the high bit set), then 0x02.
void appendUnsigned(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

void appendSigned(std::string& out, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    // Zig-zag maps 0, -1, 1, -2 to 0, 1, 2, 3, so a small magnitude of either sign stays one byte.
    appendUnsigned(out, (bits << 1) ^ (value < 0 ? ~uint64_t{0} : 0));
}

/// Reads one number from the front of `in`; false at its end or past 64 bits.
bool takeUnsigned(std::string_view& in, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (in.empty()) return false;
        const auto byte = static_cast<uint8_t>(in.front());
        in.remove_prefix(1);
        const uint64_t part = byte & 0x7F;
        // The tenth byte holds only bit 63, so a part above 1 would overflow.
        if (shift == 63 && part > 1) return false;
        value |= part << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool takeSigned(std::string_view& in, int64_t& value) {
    uint64_t bits = 0;
    if (!takeUnsigned(in, bits)) return false;
    // The low bit picks the sign: 3 decodes to -2, and 2 decodes to 1.
    value = static_cast<int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
    return true;
}

}  // namespace

std::string packSessionTotals(const std::vector<SessionTotal>& totals) {
    std::string out;
    out.reserve(totals.size() * 32);
    for (const SessionTotal& t : totals) {
        appendUnsigned(out, t.model.size());
        out += t.model;
        appendSigned(out, t.tier);
        for (int64_t v : {t.tokens.input, t.tokens.output, t.tokens.cacheRead, t.tokens.cacheWrite, t.tokens.cacheWrite1h,
                          t.tokens.reasoning, t.calls})
            appendSigned(out, v);
    }
    return out;
}

bool unpackSessionTotals(std::string_view in,
                         FunctionRef<void(std::string_view, int64_t, const Tokens&, int64_t)> onTotal) {
    while (!in.empty()) {
        uint64_t length = 0;
        if (!takeUnsigned(in, length) || length > in.size()) return false;
        // The model is a view into `in`, valid only while the packed bytes live.
        const std::string_view model = in.substr(0, static_cast<size_t>(length));
        in.remove_prefix(static_cast<size_t>(length));
        int64_t tier = 0, calls = 0;
        Tokens t;
        if (!takeSigned(in, tier)) return false;
        for (int64_t* v : {&t.input, &t.output, &t.cacheRead, &t.cacheWrite, &t.cacheWrite1h, &t.reasoning, &calls})
            if (!takeSigned(in, *v)) return false;
        onTotal(model, tier, t, calls);
    }
    return true;
}

}  // namespace tolvane
