/*
 * Turns animation frames into GIF bytes. Each frame is first quantised on its own, then the clip's
 * durations become delays, and only then is giflib opened with a callback that appends its output
 * to the result's byte vector. The writer tries to merge the frame palettes into one table, which
 * rewrites the frames' indices in place, and otherwise gives each frame its own table. Blocks go
 * out in file order: screen descriptor, loop block, then control block, descriptor and rows per
 * frame. A failure at any giflib step yields an empty result.
 */
#include "exporters/GifEncode.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "util/Logger.h"

namespace tavi::exporters {

namespace {

const tavi::util::Logger LOG{"GifEncode", 1};

constexpr int MAX_GIF_DELAY = 65535;  // the field's 16 bits

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// giflib takes tables of 2, 4, ... 256 entries; the unused ones stay black.
ColourMap makeColourMap(const std::vector<uint8_t>& palette) {
    // At least one entry, so that an empty palette still gives a table, of two black entries.
    const int entries = std::max(1, (int)(palette.size() / 3));
    // Doubling from 2 finds the smallest size that holds the palette: 5 entries get a table of 8,
    // and 256 fit exactly.
    int size = 2;
    while (size < entries) size *= 2;
    std::vector<GifColorType> colours((size_t)size, GifColorType{0, 0, 0});
    for (int e = 0; e < entries && (size_t)e * 3 + 2 < palette.size(); ++e)
        colours[(size_t)e] = {palette[(size_t)e * 3], palette[(size_t)e * 3 + 1], palette[(size_t)e * 3 + 2]};
    return ColourMap(GifMakeMapObject(size, colours.data()));
}

// When the opaque entries of all frames, each colour once, and one transparent entry (if any
// frame has one) fit in one table: that table, and every frame's indices rewritten into it.
bool shareOnePalette(std::vector<PalettedFrame>& frames, std::vector<uint8_t>& shared, int& transparentIndex) {
    std::vector<uint32_t> colours;
    bool anyTransparent = false;
    for (const PalettedFrame& f : frames) {
        anyTransparent = anyTransparent || f.transparentIndex >= 0;
        for (int e = 0; e < f.entries(); ++e)
            if (e != f.transparentIndex) {
                const uint8_t* p = &f.palette[(size_t)e * 3];
                // Packed as red, green, blue from the high byte down, so that sorting and removing
                // duplicates work on plain integers.
                colours.push_back((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
            }
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    // With transparency only 255 distinct opaque colours fit: 255 + 1 shares a table, 256 + 1 does
    // not. Returning here leaves the frames untouched, so their own palettes and indices still
    // match.
    if ((int)colours.size() + (anyTransparent ? 1 : 0) > MAX_PALETTE_ENTRIES) return false;
    // The transparent entry comes right after the sorted colours, where the black triple is
    // appended below.
    transparentIndex = anyTransparent ? (int)colours.size() : -1;
    for (PalettedFrame& f : frames) {
        uint8_t remap[MAX_PALETTE_ENTRIES] = {};
        for (int e = 0; e < f.entries(); ++e) {
            const uint8_t* p = &f.palette[(size_t)e * 3];
            const uint32_t rgb = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
            // Transparency is decided by position, not by colour, because an opaque entry may have
            // the same RGB. Opaque colours were all collected above, so the binary search finds an
            // exact match.
            remap[e] = e == f.transparentIndex
                           ? (uint8_t)transparentIndex
                           : (uint8_t)(std::lower_bound(colours.begin(), colours.end(), rgb) - colours.begin());
        }
        // From here on the indices refer to the shared table; the frame's own palette and
        // transparentIndex no longer fit them.
        for (uint8_t& i : f.indices) i = remap[i];
    }
    for (uint32_t rgb : colours) shared.insert(shared.end(), {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb});
    if (anyTransparent) shared.insert(shared.end(), {0, 0, 0});
    return true;
}

// giflib's output callback. UserData is the vector handed to EGifOpen, and the full length is
// returned because giflib takes a smaller count as a failed write.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The NETSCAPE2.0 application block: repetitions after the first pass, 0 forever.
bool putLoopBlock(GifFileType* gif, int repetitions) {
    // The count goes low byte first: 299 repetitions (0x012B) become the bytes 1, 0x2B, 0x01.
    const uint8_t loop[3] = {1, (uint8_t)(repetitions & 0xFF), (uint8_t)(repetitions >> 8)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

// One frame over the whole canvas: its control block (delay, transparency, disposal), its
// descriptor with its own table unless the file shares one, and its rows.
bool putFrame(GifFileType* gif, int width, int height, PalettedFrame& frame, int delay, int transparentIndex,
              bool ownTable) {
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.DelayTime = delay;
    control.TransparentColor = transparentIndex < 0 ? NO_TRANSPARENT_COLOR : transparentIndex;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it must go out before the
    // descriptor.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)length, extension) != GIF_OK) return false;
    const ColourMap table = ownTable ? makeColourMap(frame.palette) : nullptr;
    if (ownTable && !table) return false;
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, table.get()) != GIF_OK) return false;
    for (int y = 0; y < height; ++y)  // giflib masks the row in place
        if (EGifPutLine(gif, frame.indices.data() + (size_t)y * (size_t)width, width) != GIF_OK) return false;
    return true;
}

bool writeGif(GifFileType* gif, const AnimationFrames& frames, std::vector<PalettedFrame>& paletted,
              const GifTiming& timing, int loopCount) {
    std::vector<uint8_t> shared;
    int sharedTransparent = -1;
    const bool oneTable = shareOnePalette(paletted, shared, sharedTransparent);
    const ColourMap global = oneTable ? makeColourMap(shared) : nullptr;
    if (oneTable && !global) return false;
    // Must come before the screen descriptor, since giflib writes the version signature together
    // with it.
    EGifSetGifVersion(gif, true);
    // Index 0 when no frame is transparent or when the frames carry their own tables.
    const int background = std::max(0, sharedTransparent);
    if (EGifPutScreenDesc(gif, frames.width, frames.height, 8, background, global.get()) != GIF_OK) return false;
    if (paletted.size() > 1 && loopCount != 1 && !putLoopBlock(gif, loopCount == 0 ? 0 : loopCount - 1)) return false;
    for (size_t i = 0; i < paletted.size(); ++i) {
        // After a merge only the shared index is valid; otherwise each frame still uses its own.
        const int transparent = oneTable ? sharedTransparent : paletted[i].transparentIndex;
        const int delay = paletted.size() > 1 ? timing.delays[i] : 0;
        if (!putFrame(gif, frames.width, frames.height, paletted[i], delay, transparent, !oneTable)) return false;
    }
    return true;
}

}  // namespace

GifTiming gifDelays(const std::vector<uint32_t>& durationsMs) {
    GifTiming timing;
    uint64_t endMs = 0, played = 0;
    for (uint32_t d : durationsMs) {
        endMs += d;
        // Durations of 10 and 40 ms end at 1 and 5 hundredths. The first frame is raised to 2, the
        // second gets 5 - 2 = 3, and the total is 5 again.
        const uint64_t end = (endMs + 5) / 10;
        // Earlier raised delays may already reach past this frame's end, and the unsigned
        // subtraction would then wrap around.
        const uint64_t rounded = end > played ? end - played : 0;
        const uint64_t delay = std::min<uint64_t>(std::max<uint64_t>(rounded, MIN_GIF_DELAY), MAX_GIF_DELAY);
        timing.delays.push_back((uint16_t)delay);
        // Counting what was really given, not what was wanted, lets later frames make up for a
        // raised or capped delay.
        played += delay;
    }
    // Three frames of 16 ms end at 2, 3 and 5 hundredths but get 2 each; 6 > 5 sets the flag.
    timing.lengthened = played > (endMs + 5) / 10;
    return timing;
}

AnimationFile encodeGif(const AnimationFrames& frames, int loopCount, Dither dither) {
    AnimationFile file;
    std::vector<PalettedFrame> paletted;
    for (const std::vector<uint8_t>& rgba : frames.rgba)
        paletted.push_back(quantizeFrame(rgba.data(), frames.width, frames.height, MAX_PALETTE_ENTRIES, dither));
    const GifTiming timing = gifDelays(frames.durationsMs);
    file.clipMs = std::accumulate(frames.durationsMs.begin(), frames.durationsMs.end(), 0u);
    // A single image is written with delay 0, so its playing time is taken from the clip instead
    // of the delays.
    file.playedMs = paletted.size() > 1
                        ? 10u * std::accumulate(timing.delays.begin(), timing.delays.end(), 0u)
                        : file.clipMs;

    int error = 0;
    GifFileType* gif = EGifOpen(&file.bytes, appendBytes, &error);
    if (!gif) {
        LOG.error("GIF encoder could not start: %s", GifErrorString(error));
        return {};
    }
    const bool written = writeGif(gif, frames, paletted, timing, loopCount);
    // Read before closing, because the close frees gif. The close also runs after a failed write,
    // so that giflib's state is released.
    const int lastError = gif->Error;
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;  // writes the trailer, frees gif
    if (!written || !closed) {
        LOG.error("GIF encoding failed (%dx%d, %zu frames): %s", frames.width, frames.height, frames.rgba.size(),
                  GifErrorString(written ? error : lastError));
        return {};
    }
    return file;
}

}  // namespace tavi::exporters
