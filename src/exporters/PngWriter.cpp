#include "exporters/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tavi::exporters {

namespace {

// Filtered rows are staged in pieces of about this size before deflate sees them.
constexpr size_t STAGE_BYTES = size_t(1) << 18;
// Below the format's 2^31 - 1 limit of a chunk's length.
constexpr size_t MAX_CHUNK_BYTES = size_t(1) << 30;

void putBe32(uint8_t* out, uint32_t v) {
    out[0] = (uint8_t)(v >> 24);
    out[1] = (uint8_t)(v >> 16);
    out[2] = (uint8_t)(v >> 8);
    out[3] = (uint8_t)v;
}

// Runs deflate over what `z` holds in, appending to `out`, until the input is used up (and,
// for a flush other than Z_NO_FLUSH, everything it asks for is out).
bool drain(z_stream& z, int flush, std::vector<uint8_t>& out) {
    uint8_t piece[1 << 15];
    for (;;) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) return false;
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
        if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out != 0) return true;
    }
}

}  // namespace

PngBand deflatePngBand(const uint8_t* rgba, int width, int rows, size_t stride, bool last, int level) {
    PngBand band;
    if (!rgba || width <= 0 || rows < 0) return band;
    z_stream z = {};
    // Raw deflate (negative window bits): the assembler writes the zlib header and checksum.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
    const size_t line = (size_t)width * 4 + 1;
    const size_t linesPerStage = std::max<size_t>(1, STAGE_BYTES / line);
    std::vector<uint8_t> stage(linesPerStage * line);
    bool ok = true;
    for (int y = 0; y < rows && ok; y += (int)linesPerStage) {
        const int n = (int)std::min<size_t>(linesPerStage, (size_t)(rows - y));
        for (int i = 0; i < n; ++i) {
            uint8_t* dst = stage.data() + (size_t)i * line;
            dst[0] = 0;  // filter "none"
            std::memcpy(dst + 1, rgba + (size_t)(y + i) * stride, line - 1);
        }
        const size_t size = (size_t)n * line;
        band.adler = (uint32_t)adler32_z(band.adler, stage.data(), size);
        z.next_in = stage.data();
        z.avail_in = (uInt)size;
        ok = drain(z, Z_NO_FLUSH, band.deflated);
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    // A sync flush ends on a byte boundary with an empty stored block, which the next band's
    // blocks may follow.
    if (ok) ok = drain(z, last ? Z_FINISH : Z_SYNC_FLUSH, band.deflated);
    deflateEnd(&z);
    band.rawSize = (uint64_t)rows * line;
    band.ok = ok;
    if (!ok) band.deflated.clear();
    return band;
}

PngAssembler::PngAssembler(int w, int h, Sink s) : width(w), height(h), sink(std::move(s)) {}

bool PngAssembler::chunk(const char type[4], const uint8_t* data, size_t size) {
    uint8_t head[8];
    putBe32(head, (uint32_t)size);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size) crc = crc32_z(crc, data, size);
    uint8_t tail[4];
    putBe32(tail, (uint32_t)crc);
    if (broken || !sink(head, 8) || (size && !sink(data, size)) || !sink(tail, 4)) broken = true;
    return !broken;
}

bool PngAssembler::begin() {
    if (width <= 0 || height <= 0 || !sink) {
        broken = true;
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!sink(signature, 8)) broken = true;
    uint8_t header[13];
    putBe32(header, (uint32_t)width);
    putBe32(header + 4, (uint32_t)height);
    const uint8_t rest[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, filter method 0, no interlace
    std::memcpy(header + 8, rest, 5);
    return chunk("IHDR", header, sizeof header);
}

bool PngAssembler::addBand(const PngBand& band) {
    if (!band.ok) broken = true;
    if (broken) return false;
    std::vector<uint8_t> zlibHeader;
    const uint8_t* data = band.deflated.data();
    size_t left = band.deflated.size();
    if (headerPending) {
        // CMF 0x78: deflate, 32 KiB window; FLG 0x01: "fastest" and the check bits.
        static const uint8_t header[2] = {0x78, 0x01};
        headerPending = false;
        zlibHeader.assign(header, header + 2);
        const size_t first = std::min(left, MAX_CHUNK_BYTES);
        zlibHeader.insert(zlibHeader.end(), data, data + first);
        if (!chunk("IDAT", zlibHeader.data(), zlibHeader.size())) return false;
        data += first;
        left -= first;
    }
    for (; left > 0;) {
        const size_t n = std::min(left, MAX_CHUNK_BYTES);
        if (!chunk("IDAT", data, n)) return false;
        data += n;
        left -= n;
    }
    adler = (uint32_t)adler32_combine(adler, band.adler, (z_off_t)band.rawSize);
    rawSize += band.rawSize;
    return true;
}

bool PngAssembler::finish() {
    if (broken || headerPending || rawSize != (uint64_t)height * ((uint64_t)width * 4 + 1)) {
        broken = true;
        return false;
    }
    uint8_t check[4];
    putBe32(check, adler);
    return chunk("IDAT", check, 4) && chunk("IEND", nullptr, 0);
}

std::vector<uint8_t> encodePngBands(int width, int height, const uint8_t* rgba, int bandRows, int level) {
    if (width <= 0 || height <= 0 || !rgba) return {};
    std::vector<uint8_t> png;
    PngAssembler file(width, height, [&png](const uint8_t* data, size_t size) {
        png.insert(png.end(), data, data + size);
        return true;
    });
    if (!file.begin()) return {};
    const int step = bandRows > 0 ? bandRows : height;
    const size_t stride = (size_t)width * 4;
    for (int y = 0; y < height; y += step) {
        const int rows = std::min(step, height - y);
        if (!file.addBand(deflatePngBand(rgba + (size_t)y * stride, width, rows, stride, y + rows == height, level)))
            return {};
    }
    if (!file.finish()) return {};
    return png;
}

}  // namespace tavi::exporters
