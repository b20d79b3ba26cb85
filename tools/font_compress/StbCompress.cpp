#include "font_compress/StbCompress.h"

#include <cstring>

namespace qvtools {

namespace {

constexpr uint32_t MIN_MATCH = 4;
constexpr uint32_t MAX_MATCH = 65536;           // longest length any token can carry
constexpr uint32_t MAX_DISTANCE = 1u << 24;     // 24-bit distance field of tokens 04 and 06
constexpr uint32_t MAX_CHAIN = 256;             // candidates tried per position
constexpr int HASH_BITS = 16;

struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint32_t v) { out.push_back((uint8_t)v); }
    void u16(uint32_t v) { u8(v >> 8); u8(v); }
    void u24(uint32_t v) { u8(v >> 16); u16(v); }
    void u32(uint32_t v) { u8(v >> 24); u24(v); }
};

// Bytes a back-reference of this distance and length costs; 0 when no token can hold it.
uint32_t matchCost(uint32_t dist, uint32_t len) {
    if (dist <= 256 && len <= 128) return 2;
    if (dist <= 16384 && len <= 256) return 3;
    if (dist <= 524288 && len <= 256) return 4;
    if (dist <= 524288 && len <= 65536) return 5;
    if (dist <= MAX_DISTANCE && len <= 256) return 5;
    if (dist <= MAX_DISTANCE && len <= 65536) return 6;
    return 0;
}

void emitMatch(Writer& w, uint32_t dist, uint32_t len) {
    uint32_t d = dist - 1, l = len - 1;
    if (dist <= 256 && len <= 128) {
        w.u8(0x80 + l);
        w.u8(d);
    } else if (dist <= 16384 && len <= 256) {
        w.u16(0x4000 + d);
        w.u8(l);
    } else if (dist <= 524288 && len <= 256) {
        w.u24(0x180000 + d);
        w.u8(l);
    } else if (dist <= 524288) {
        w.u24(0x100000 + d);
        w.u16(l);
    } else if (len <= 256) {
        w.u8(0x06);
        w.u24(d);
        w.u8(l);
    } else {
        w.u8(0x04);
        w.u24(d);
        w.u16(l);
    }
}

void emitLiterals(Writer& w, const uint8_t* p, size_t n) {
    while (n > 0) {
        size_t run = n > 65536 ? 65536 : n;
        if (run <= 32) {
            w.u8(0x20 + (uint32_t)(run - 1));
        } else if (run <= 2048) {
            w.u16(0x0800 + (uint32_t)(run - 1));
        } else {
            w.u8(0x07);
            w.u16((uint32_t)(run - 1));
        }
        w.out.insert(w.out.end(), p, p + run);
        p += run;
        n -= run;
    }
}

uint32_t hash4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

class MatchFinder {
public:
    MatchFinder(const uint8_t* data, size_t size) : data(data), size(size), head(1u << HASH_BITS, -1), prev(size, -1) {}

    // Adds position i to the chains (positions must be inserted in increasing order).
    void insert(size_t i) {
        if (i + MIN_MATCH > size) return;
        uint32_t h = hash4(data + i);
        prev[i] = head[h];
        head[h] = (int64_t)i;
    }

    // Best (length, distance) at i among earlier positions whose token saves at least a byte.
    void find(size_t i, uint32_t* best_len, uint32_t* best_dist) const {
        *best_len = 0;
        *best_dist = 0;
        if (i + MIN_MATCH > size) return;
        size_t limit = size - i < MAX_MATCH ? size - i : MAX_MATCH;
        int64_t cand = head[hash4(data + i)];
        for (uint32_t tries = 0; cand >= 0 && tries < MAX_CHAIN; ++tries, cand = prev[(size_t)cand]) {
            size_t dist = i - (size_t)cand;
            if (dist > MAX_DISTANCE) break;  // chains run backwards: only farther from here on
            const uint8_t* a = data + cand;
            const uint8_t* b = data + i;
            if (*best_len > 0 && a[*best_len] != b[*best_len]) continue;  // cannot beat the best (best < limit)
            size_t len = 0;
            while (len < limit && a[len] == b[len]) ++len;  // may overlap i: the decoder copies bytewise
            uint32_t cost = matchCost((uint32_t)dist, (uint32_t)len);
            if (len >= MIN_MATCH && cost && cost < len && len > *best_len) {
                *best_len = (uint32_t)len;
                *best_dist = (uint32_t)dist;
                if (len == limit) break;
            }
        }
    }

private:
    const uint8_t* data;
    size_t size;
    std::vector<int64_t> head;
    std::vector<int64_t> prev;
};

}  // namespace

uint32_t adler32(const uint8_t* data, size_t size) {
    const uint32_t MOD = 65521;
    uint32_t s1 = 1, s2 = 0;
    while (size > 0) {
        size_t block = size < 5552 ? size : 5552;  // largest run before s2 can overflow 32 bits
        for (size_t i = 0; i < block; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= MOD;
        s2 %= MOD;
        data += block;
        size -= block;
    }
    return (s2 << 16) | s1;
}

std::vector<uint8_t> stbCompress(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    Writer w{out};
    w.u32(0x57bC0000);
    w.u32(0);
    w.u32((uint32_t)size);
    w.u32(MAX_DISTANCE);

    MatchFinder finder(data, size);
    size_t inserted = 0;  // positions below this are in the hash chains
    auto insertUpTo = [&](size_t n) {
        while (inserted < n) finder.insert(inserted++);
    };
    size_t i = 0, literal_start = 0;
    while (i < size) {
        insertUpTo(i);
        uint32_t len = 0, dist = 0;
        finder.find(i, &len, &dist);
        if (len > 0 && i + 1 < size) {
            // One step of lazy matching: a longer match starting one byte later wins.
            insertUpTo(i + 1);
            uint32_t next_len = 0, next_dist = 0;
            finder.find(i + 1, &next_len, &next_dist);
            if (next_len > len + 1) {
                ++i;
                len = next_len;
                dist = next_dist;
            }
        }
        if (len == 0) {
            ++i;
            continue;
        }
        emitLiterals(w, data + literal_start, i - literal_start);
        emitMatch(w, dist, len);
        i += len;
        literal_start = i;
    }
    emitLiterals(w, data + literal_start, size - literal_start);
    w.u16(0x05fa);
    w.u32(adler32(data, size));
    return out;
}

}  // namespace qvtools
