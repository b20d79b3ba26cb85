// Utf8Text: where a byte string holds well-formed UTF-8, for the texts that leave the program
// in formats that require it (JSON strings, URIs, file names shown by other programs). Names
// from the archives and client tables may be in a legacy code page or simply broken.
// Pure inline functions; any thread.
#pragma once

#include <cstddef>

namespace tavi::exporters {

// Length of the well-formed UTF-8 sequence at `p` (`left` > 0 bytes available), 0 when none
// starts there: a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF, or a sequence cut short.
inline size_t utf8SequenceLength(const char* p, size_t left) {
    const auto byte = [p](size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace tavi::exporters
