/*
 * Turns RGBA frames into WebP bytes held in memory. One lossless configuration is made first and
 * used for every frame. A single frame goes through the plain encoder; any other number goes
 * through the animation encoder, which needs the frames in time order, then a closing call, then
 * assembly. A failure leaves the bytes empty, though the times in the result may already be filled
 * in.
 */
#include "exporters/WebpEncode.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "util/Logger.h"

namespace tavi::exporters {

namespace {

const tavi::util::Logger LOG{"WebpEncode", 1};

// Lossless at libwebp's default effort: on the walking wolf of bench_sprites the highest
// (quality 100, method 6) took 50 times as long for the same bytes.
bool losslessConfig(WebPConfig& config) {
    if (!WebPConfigInit(&config)) return false;
    config.lossless = 1;
    config.exact = 1;
    // In lossless mode quality sets how much effort goes into compression, not how much detail is
    // lost, so 75 still keeps the pixels exact.
    config.quality = 75.0f;
    config.method = 4;
    return WebPValidateConfig(&config) != 0;
}

// Importing allocates pixel memory inside the picture, and the destructor frees it on every return
// path. Copying is deleted because two guards would free the same memory.
struct PictureGuard {
    WebPPicture picture;
    PictureGuard() { WebPPictureInit(&picture); }
    ~PictureGuard() { WebPPictureFree(&picture); }
    PictureGuard(const PictureGuard&) = delete;
    PictureGuard& operator=(const PictureGuard&) = delete;
};

bool importFrame(PictureGuard& guard, const AnimationFrames& frames, size_t i) {
    WebPPicture& p = guard.picture;
    // The flag and the size have to be set before the import, which allocates by them. Without
    // use_argb the pixels would be converted to YUV, which loses colour.
    p.use_argb = 1;
    p.width = frames.width;
    p.height = frames.height;
    return WebPPictureImportRGBA(&p, frames.rgba[i].data(), frames.width * 4) != 0;
}

std::vector<uint8_t> encodeStill(const AnimationFrames& frames, const WebPConfig& config) {
    PictureGuard guard;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The encoder delivers its output in pieces through this callback, which finds the growing
    // buffer through custom_ptr.
    guard.picture.writer = WebPMemoryWrite;
    guard.picture.custom_ptr = &writer;
    std::vector<uint8_t> bytes;
    if (importFrame(guard, frames, 0) && WebPEncode(&config, &guard.picture))
        bytes.assign(writer.mem, writer.mem + writer.size);
    else
        LOG.error("WebP encoding failed (%dx%d): error %d", frames.width, frames.height, (int)guard.picture.error_code);
    // Runs after success and failure alike; the result has its own copy by now.
    WebPMemoryWriterClear(&writer);
    return bytes;
}

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// Frame i starts at the sum of the durations before it, each at least 1 ms.
std::vector<uint8_t> encodeFrames(const AnimationFrames& frames, int loopCount, const WebPConfig& config) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return {};
    options.anim_params.loop_count = loopCount;
    options.anim_params.bgcolor = 0x00000000;  // ARGB: transparent
    // Keeps the encoder from choosing lossy compression for some of the frames.
    options.allow_mixed = 0;
    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(frames.width, frames.height, &options));
    if (!encoder) {
        LOG.error("WebP animation encoder could not start (%dx%d)", frames.width, frames.height);
        return {};
    }
    int timestamp = 0;
    for (size_t i = 0; i < frames.rgba.size(); ++i) {
        PictureGuard guard;
        if (!importFrame(guard, frames, i) || !WebPAnimEncoderAdd(encoder.get(), &guard.picture, timestamp, &config)) {
            LOG.error("WebP encoding of frame %zu failed: %s", i, WebPAnimEncoderGetError(encoder.get()));
            return {};
        }
        // Durations of 0, 40 and 100 ms give start times 0, 1 and 41, and leave 141 as the end
        // time.
        timestamp += (int)std::max<uint32_t>(frames.durationsMs[i], 1);
    }
    WebPData data;
    WebPDataInit(&data);
    std::vector<uint8_t> bytes;
    // The null frame closes the sequence: its timestamp is where the last frame ends, which no
    // later frame would otherwise tell.
    if (WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) &&
        WebPAnimEncoderAssemble(encoder.get(), &data))
        bytes.assign(data.bytes, data.bytes + data.size);
    else
        LOG.error("WebP animation could not be assembled: %s", WebPAnimEncoderGetError(encoder.get()));
    WebPDataClear(&data);
    return bytes;
}

}  // namespace

AnimationFile encodeWebp(const AnimationFrames& frames, int loopCount) {
    AnimationFile file;
    WebPConfig config;
    if (!losslessConfig(config)) {
        LOG.error("WebP encoder settings refused");
        return file;
    }
    // The clip time adds the durations as given, the played time below raises each to at least 1
    // ms as encodeFrames does: 0, 40 and 100 give 140 and 141. A still has no timestamps, so both
    // times are the same.
    file.clipMs = std::accumulate(frames.durationsMs.begin(), frames.durationsMs.end(), 0u);
    if (frames.rgba.size() == 1) {
        file.playedMs = file.clipMs;
        file.bytes = encodeStill(frames, config);
        return file;
    }
    for (uint32_t d : frames.durationsMs) file.playedMs += std::max<uint32_t>(d, 1);
    file.bytes = encodeFrames(frames, loopCount, config);
    return file;
}

}  // namespace tavi::exporters
