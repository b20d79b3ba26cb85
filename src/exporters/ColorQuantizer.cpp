/*
 * Reduces one RGBA image to a small palette and one palette index per pixel. The opaque pixels are
 * first counted as distinct colours; if these fit, they become the palette exactly, otherwise a
 * median cut makes it. Each distinct colour is then matched to palette entries once, and the pixel
 * loop only looks that choice up, using the pixel's position to pick between two entries when
 * dithering. The colour list must be in RGB order for that lookup.
 */
#include "exporters/ColorQuantizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tavi::exporters {

namespace {

// 0x00RRGGBB and the number of opaque pixels of that colour.
struct ColourCount {
    uint32_t rgb = 0;
    uint32_t count = 0;
};

// Channel 0 is the top byte: for 0x102030 and c = 1 the shift is 8 and the result 0x20.
int channelOf(uint32_t rgb, int c) { return (int)((rgb >> (16 - 8 * c)) & 0xFF); }

// The colours of the opaque pixels, sorted and each once.
std::vector<ColourCount> opaqueColours(const uint8_t* rgba, size_t pixels, bool& anyTransparent) {
    std::vector<uint32_t> all;
    all.reserve(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba + i * 4;
        if (p[3] >= OPAQUE_ALPHA) all.push_back((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
        else anyTransparent = true;
    }
    std::sort(all.begin(), all.end());
    std::vector<ColourCount> colours;
    for (uint32_t rgb : all) {
        if (colours.empty() || colours.back().rgb != rgb) colours.push_back({rgb, 0});
        ++colours.back().count;
    }
    return colours;
}

// A run of `colours` and its widest channel.
struct Box {
    size_t begin = 0, end = 0;
    int channel = 0;  // 0 red, 1 green, 2 blue
    int range = 0;    // max - min of that channel
};

Box measure(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channelOf(colours[i].rgb, c));
            hi[c] = std::max(hi[c], channelOf(colours[i].rgb, c));
        }
    Box box{begin, end, 0, hi[0] - lo[0]};
    for (int c = 1; c < 3; ++c)
        if (hi[c] - lo[c] > box.range) box = {begin, end, c, hi[c] - lo[c]};
    return box;
}

// Splits the widest box at the pixel median of its widest channel until there are `entries`
// boxes or every box holds one colour; each box becomes its pixels' mean colour.
std::vector<uint8_t> medianCut(std::vector<ColourCount>& colours, int entries) {
    std::vector<Box> boxes = {measure(colours, 0, colours.size())};
    while ((int)boxes.size() < entries) {
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.range < b.range; });
        if (widest->range == 0) break;
        // A copy, because *widest is overwritten with the left half before box.end is read for the
        // right half.
        const Box box = *widest;
        const auto first = colours.begin() + (std::ptrdiff_t)box.begin, last = colours.begin() + (std::ptrdiff_t)box.end;
        // Reorders only this box's run, so the index ranges of the other boxes stay valid. Equal
        // channel values fall back to the whole colour, which keeps the order repeatable.
        std::sort(first, last, [c = box.channel](const ColourCount& a, const ColourCount& b) {
            const int x = channelOf(a.rgb, c), y = channelOf(b.rgb, c);
            return x != y ? x < y : a.rgb < b.rgb;
        });
        uint64_t total = 0, below = 0;
        for (auto it = first; it != last; ++it) total += it->count;
        size_t split = box.begin + 1;
        // Stopping one short of the end keeps a colour for the right half; a range above 0 means
        // the box holds at least two. Pixel counts 5, 1, 1, 1 split after the first colour (2 x 5
        // >= 8), while 1, 1, 1, 5 run to the bound and split before the last.
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            below += colours[i].count;
            split = i + 1;
            if (2 * below >= total) break;
        }
        *widest = measure(colours, box.begin, split);
        boxes.push_back(measure(colours, split, box.end));
    }
    std::vector<uint8_t> palette;
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0}, pixels = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) sum[c] += (uint64_t)channelOf(colours[i].rgb, c) * colours[i].count;
            pixels += colours[i].count;
        }
        // Adding half the pixel count rounds to nearest: one pixel of 10 and two of 11 sum to 32,
        // and (32 + 1) / 3 gives 11.
        for (int c = 0; c < 3; ++c) palette.push_back((uint8_t)((sum[c] + pixels / 2) / pixels));
    }
    return palette;
}

int distanceSquared(const uint8_t* entry, const int rgb[3]) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (entry[c] - rgb[c]) * (entry[c] - rgb[c]);
    return d;
}

int nearestEntry(const std::vector<uint8_t>& palette, int entries, const int rgb[3]) {
    int best = 0, bestDistance = INT_MAX;
    // Ends early on an exact match; between equal distances the lower index wins.
    for (int e = 0; e < entries && bestDistance > 0; ++e) {
        const int d = distanceSquared(&palette[(size_t)e * 3], rgb);
        if (d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

// How a colour is drawn: its nearest entry, and with dithering also the nearest entry on the far
// side of the colour (the colour lies between the two) and the share of pixels that take it, the
// colour's position on the line between them.
struct ColourChoice {
    uint8_t first = 0, second = 0;
    float share = 0.0f;
};

ColourChoice choose(const std::vector<uint8_t>& palette, int entries, uint32_t rgb, Dither dither) {
    const int colour[3] = {channelOf(rgb, 0), channelOf(rgb, 1), channelOf(rgb, 2)};
    ColourChoice choice;
    choice.first = choice.second = (uint8_t)nearestEntry(palette, entries, colour);
    // The share stays 0, below the smallest threshold of 0.5 / 16, so the pixel loop takes the
    // first entry without testing the mode.
    if (dither == Dither::None) return choice;
    const uint8_t* p = &palette[(size_t)choice.first * 3];
    int bestDistance = INT_MAX, bestAlong = 0, bestLength = 0;
    for (int e = 0; e < entries; ++e) {
        const uint8_t* q = &palette[(size_t)e * 3];
        int along = 0, length = 0;
        for (int c = 0; c < 3; ++c) {
            along += (colour[c] - p[c]) * (q[c] - p[c]);
            length += (q[c] - p[c]) * (q[c] - p[c]);
        }
        const int d = distanceSquared(q, colour);
        // A product of 0 or less means the entry does not lie in the colour's direction from the
        // first one, so mixing it in would not bring the average closer.
        if (e == choice.first || along <= 0 || d >= bestDistance) continue;
        choice.second = (uint8_t)e;
        bestDistance = d;
        bestAlong = along;
        bestLength = length;
    }
    // For a grey of 100 between entries 90 and 130, along is 3 x 10 x 40 = 1200 and length 3 x 40
    // x 40 = 4800, a share of 0.25: four of the sixteen thresholds lie below it, so a quarter of
    // the pixels take the second entry.
    if (bestLength > 0) choice.share = std::clamp((float)bestAlong / (float)bestLength, 0.0f, 1.0f);
    return choice;
}

// Thresholds of a 4 x 4 ordered-dither matrix, (n + 0.5) / 16.
float bayerThreshold(int x, int y) {
    static const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return ((float)BAYER[y & 3][x & 3] + 0.5f) / 16.0f;
}

int channelError(const uint8_t* pixel, const uint8_t* entry) {
    int e = 0;
    for (int c = 0; c < 3; ++c) e = std::max(e, std::abs(pixel[c] - entry[c]));
    return e;
}

}  // namespace

PalettedFrame quantizeFrame(const uint8_t* rgba, int width, int height, int maxEntries, Dither dither) {
    PalettedFrame frame;
    if (!rgba || width <= 0 || height <= 0) return frame;
    const size_t pixels = (size_t)width * (size_t)height;
    maxEntries = std::clamp(maxEntries, 2, MAX_PALETTE_ENTRIES);
    bool anyTransparent = false;
    std::vector<ColourCount> colours = opaqueColours(rgba, pixels, anyTransparent);
    // One entry is held back for transparency; the clamp to at least 2 still leaves one or more
    // for colours.
    const int opaqueEntries = maxEntries - (anyTransparent ? 1 : 0);
    if ((int)colours.size() <= opaqueEntries) {
        for (const ColourCount& c : colours)
            for (int k = 0; k < 3; ++k) frame.palette.push_back((uint8_t)channelOf(c.rgb, k));
    } else {
        frame.palette = medianCut(colours, opaqueEntries);
        // medianCut leaves the list ordered by box and channel; the binary search below needs it
        // by RGB again.
        std::sort(colours.begin(), colours.end(), [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });
    }
    const int entries = frame.entries();
    if (anyTransparent) {
        // Appended after `entries` was read, so choose never matches an opaque colour to the
        // transparent entry.
        frame.transparentIndex = entries;
        frame.palette.insert(frame.palette.end(), {0, 0, 0});
    }

    std::vector<ColourChoice> choices(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) choices[i] = choose(frame.palette, entries, colours[i].rgb, dither);
    frame.indices.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba + i * 4;
        if (p[3] < OPAQUE_ALPHA) {
            frame.indices[i] = (uint8_t)frame.transparentIndex;
            continue;
        }
        const uint32_t rgb = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        // Finds an exact match, since every pixel that passes the alpha test was counted by
        // opaqueColours with the same packing.
        const auto it = std::lower_bound(colours.begin(), colours.end(), rgb,
                                         [](const ColourCount& c, uint32_t v) { return c.rgb < v; });
        const ColourChoice& choice = choices[(size_t)(it - colours.begin())];
        const int x = (int)(i % (size_t)width), y = (int)(i / (size_t)width);
        const uint8_t entry = choice.share > bayerThreshold(x, y) ? choice.second : choice.first;
        frame.indices[i] = entry;
        // Measured against the entry really drawn, so dithering can raise it; transparent pixels
        // do not count.
        frame.maxError = std::max(frame.maxError, channelError(p, &frame.palette[(size_t)entry * 3]));
    }
    return frame;
}

}  // namespace tavi::exporters
