// PngWriter: 8-bit RGBA PNGs (colour type 6, no interlace) written band by band. Each band of
// image rows is deflated on its own, with filter "none" on every row, and ends on a byte
// boundary (a zlib sync flush), so that bands deflated apart, on different threads, laid end
// to end in order form the image's single deflate stream; only the last band closes it. The
// assembler puts the signature and header before the bands, one IDAT chunk per band (split
// below the chunk size limit), and the stream's Adler-32 and the end chunk after them.
//
// Sprite sheets are mostly transparent: with filter "none" their runs of zero pixels give the
// smallest files with every deflate level, and skipping the per-row filter choice is most of
// the speed. Pure functions and plain values; any thread, one thread per assembler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tavi::exporters {

// The zlib level of every PNG the program writes: the lowest whose sheets come out well below
// 0.6 of the bytes of a per-row adaptive filter choice (levels 1-3 give 0.59-0.64 of them, 4
// gives 0.48-0.54, at about half the speed of 2; bench_sprites, BM_EncodeSheetPngLevel).
constexpr int PNG_DEFLATE_LEVEL = 4;

// One band of rows, deflated.
struct PngBand {
    std::vector<uint8_t> deflated;  // raw deflate blocks, no zlib header or checksum
    uint32_t adler = 1;             // Adler-32 of the band's filtered bytes
    uint64_t rawSize = 0;           // filtered bytes: rows * (1 + width * 4)
    bool ok = false;                // false when zlib refused (out of memory)
};

// `rows` top-down rows of `width` RGBA pixels, `stride` bytes apart; `last` closes the stream.
PngBand deflatePngBand(const uint8_t* rgba, int width, int rows, size_t stride, bool last,
                       int level = PNG_DEFLATE_LEVEL);

class PngAssembler {
public:
    // Receives the file's bytes in order; false stops the file (every later call fails).
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    PngAssembler(int width, int height, Sink sink);
    // Signature and header; false for a size outside 1..2^31-1 or a failed write.
    bool begin();
    // The next band in row order; a band that is not ok fails the file.
    bool addBand(const PngBand& band);
    // The checksum and the end chunk, after the band marked last; false when the bands did not
    // add up to the image's rows.
    bool finish();
    bool failed() const { return broken; }

private:
    bool chunk(const char type[4], const uint8_t* data, size_t size);

    int width, height;
    Sink sink;
    uint32_t adler = 1;
    uint64_t rawSize = 0;
    bool headerPending = true;  // the zlib header goes before the first band's blocks
    bool broken = false;
};

// The whole image as PNG bytes through the same encoder in bands of `bandRows` rows (0: the
// whole image as one band); empty on a failure.
std::vector<uint8_t> encodePngBands(int width, int height, const uint8_t* rgba, int bandRows,
                                    int level = PNG_DEFLATE_LEVEL);

}  // namespace tavi::exporters
