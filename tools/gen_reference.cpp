// qv_gen_reference <items|npcs|anims> <input.tsv> <output.cpp>
//
// Build-time generator of the embedded reference tables (wow/EmbeddedData.h). Reads one
// tab-separated file (UTF-8, one header line naming the columns, rows in ascending id order) and
// writes one C++ source holding a constant array of plain rows. Names become string literals in
// which every byte outside printable ASCII, and every quote and backslash, is an octal escape, so
// any UTF-8 text survives byte for byte. A malformed line stops the build with
// "<file>:<line>: error: <what>" on stderr and exit status 1; no output is written then.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Kind {
    const char* key;
    const char* header;   // expected header line
    const char* rowType;  // row struct in kesto::wow::embedded
    const char* array;    // array name
    int nameColumn;       // the one string column
    int columns;
    bool idsMayRepeat;
};

// Columns are in file order; the generated initialiser keeps that order, which is the order of
// the row struct's fields.
const Kind KINDS[] = {
    {"items", "id\tname\tdisplayId\tquality\tinventoryType\tsheathType", "ItemRow", "ITEMS", 1, 6, true},
    {"npcs", "id\tdisplayId\tcreatureType\tname", "NpcRow", "NPCS", 3, 4, false},
    {"anims", "id\tname", "AnimNameRow", "ANIM_NAMES", 1, 2, false},
};

std::string g_file;

[[noreturn]] void fail(size_t line, const std::string& what) {
    std::fprintf(stderr, "%s:%zu: error: %s\n", g_file.c_str(), line, what.c_str());
    std::exit(1);
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

bool parseNumber(std::string_view text, uint64_t limit, uint64_t& out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > limit) return false;
    out = v;
    return true;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not well formed.
size_t utf8Length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static const uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void appendLiteral(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(ch);
        } else {
            // Octal escapes take at most three digits, so a following digit cannot join them.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    out.push_back('"');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_gen_reference <items|npcs|anims> <input.tsv> <output.cpp>\n");
        return 2;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : KINDS)
        if (std::string_view(argv[1]) == k.key) kind = &k;
    g_file = argv[2];
    if (!kind) fail(0, std::string("unknown table kind ") + argv[1]);

    std::ifstream in(argv[2], std::ios::binary);
    if (!in) fail(0, std::string("cannot read the file: ") + std::strerror(errno));
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();

    std::string body;
    body.reserve(bytes.size() * 2);
    size_t rows = 0;
    size_t lineNo = 0;
    bool headerSeen = false;
    int64_t lastId = -1;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // byte-order mark
        if (!headerSeen) {
            if (line != kind->header) fail(lineNo, std::string("expected the header line \"") + kind->header + "\" (tab-separated)");
            headerSeen = true;
            continue;
        }
        if (line.empty()) continue;

        const std::vector<std::string_view> cells = splitTabs(line);
        if (int(cells.size()) != kind->columns)
            fail(lineNo, "expected " + std::to_string(kind->columns) + " tab-separated columns, found " +
                             std::to_string(cells.size()));
        std::string row = "    {";
        for (int c = 0; c < kind->columns; ++c) {
            if (c) row += ", ";
            const std::string_view cell = cells[c];
            if (c == kind->nameColumn) {
                if (cell.empty()) fail(lineNo, "empty name");
                for (size_t i = 0; i < cell.size();) {
                    const size_t n = utf8Length(cell, i);
                    if (n == 0) fail(lineNo, "name is not valid UTF-8 (byte " + std::to_string(i + 1) + ")");
                    if (static_cast<unsigned char>(cell[i]) < 0x20) fail(lineNo, "control character in name");
                    i += n;
                }
                appendLiteral(row, cell);
                continue;
            }
            uint64_t value = 0;
            // Ids are stored as int32 in some rows, so every id stays below 2^31.
            const uint64_t limit = c == 0 ? 0x7FFFFFFFull : 0xFFFFFFFFull;
            if (!parseNumber(cell, limit, value))
                fail(lineNo, "column " + std::to_string(c + 1) + " is not an unsigned number in range: \"" +
                                 std::string(cell) + "\"");
            if (c == 0) {
                const int64_t id = int64_t(value);
                if (id < lastId || (id == lastId && !kind->idsMayRepeat))
                    fail(lineNo, "id " + std::to_string(id) + " is not above the previous id " + std::to_string(lastId));
                lastId = id;
            }
            row += std::to_string(value);
            if (c != 0) row += 'u';
        }
        row += "},\n";
        body += row;
        ++rows;
    }
    if (!headerSeen) fail(1, "empty file (no header line)");

    std::string out;
    out += "// Generated by qv_gen_reference from ";
    out += argv[2];
    out += "; edit the data file, not this one.\n#include \"wow/EmbeddedData.h\"\n\nnamespace kesto::wow::embedded {\n\n";
    out += std::string("const ") + kind->rowType + " " + kind->array + "[] = {\n";
    out += rows ? body : std::string("    {},  // no rows: a C++ array cannot be empty\n");
    out += "};\n";
    out += std::string("const size_t ") + kind->array + "_COUNT = " + std::to_string(rows) + ";\n\n}  // namespace kesto::wow::embedded\n";

    const std::string tmp = std::string(argv[3]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0 ||
        std::rename(tmp.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "qv_gen_reference: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
