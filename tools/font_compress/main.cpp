// qv_font_compress <input file> <output .cpp> <symbol>: writes the input, stb_compress'ed, as
// `extern const unsigned char <symbol>_compressed_data[]` and `<symbol>_compressed_size`.
// Run by the build when the font or this tool changes; the output lives in the build tree.
#include <cstdio>
#include <string>
#include <vector>

#include "font_compress/StbCompress.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_font_compress <input> <output.cpp> <symbol>\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "qv_font_compress: cannot open '%s'\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) data.insert(data.end(), buf, buf + n);
    bool read_failed = std::ferror(in) != 0;
    std::fclose(in);
    if (read_failed || data.empty() || data.size() > 0x7fffffffu) {
        std::fprintf(stderr, "qv_font_compress: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> packed = qvtools::stbCompress(data.data(), data.size());

    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "qv_font_compress: cannot write '%s'\n", tmp.c_str());
        return 1;
    }
    const char* sym = argv[3];
    std::fprintf(out, "// Generated at build time by qv_font_compress from %s (%zu bytes); do not edit.\n", argv[1],
                 data.size());
    std::fprintf(out, "extern const unsigned int %s_compressed_size = %zuu;\n", sym, packed.size());
    std::fprintf(out, "extern const unsigned char %s_compressed_data[%zu] = {\n", sym, packed.size());
    for (size_t i = 0; i < packed.size(); ++i)
        std::fprintf(out, "%u,%s", packed[i], (i % 24 == 23 || i + 1 == packed.size()) ? "\n" : "");
    std::fprintf(out, "};\n");
    bool write_failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || write_failed || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "qv_font_compress: cannot write '%s'\n", argv[2]);
        std::remove(tmp.c_str());
        return 1;
    }
    std::printf("qv_font_compress: %zu -> %zu bytes\n", data.size(), packed.size());
    return 0;
}
