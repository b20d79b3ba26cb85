// TerminalText: text from job files and archives (paths, names, the words of a bad line) made
// safe to print on a terminal, where a control character would move the cursor, clear the
// screen or start an escape sequence. Pure inline function; any thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "exporters/Utf8Text.h"

namespace kesto::batch {

// Every control character (C0, DEL, and C1 as UTF-8 encodes it) and every byte that starts no
// well-formed UTF-8 character written as \xHH; everything else, backslashes included (archive
// paths are full of them), as it is.
inline std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
        out += hex;
    };
    for (size_t i = 0; i < text.size();) {
        const size_t length = tavi::exporters::utf8SequenceLength(text.data() + i, text.size() - i);
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c < 0x20 || c == 0x7F || c1) {
            for (size_t k = 0; k < (c1 ? 2u : 1u); ++k) escape(static_cast<unsigned char>(text[i + k]));
            i += c1 ? 2 : 1;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace kesto::batch
