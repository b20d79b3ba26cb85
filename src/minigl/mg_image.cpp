/*
 * Keeps 8-bit images as interleaved, tightly packed rows and copies, blends, flips, captures and
 * writes them. Pixel operations and writers first check the record, then find pixel (x, y) at byte
 * (y * width + x) * channels. Pixel memory comes from the C allocator whether it was created or
 * loaded, so one destroy function can free it. Both blits share a clipping loop that takes the
 * per-pixel work as a lambda, and the screenshot is built from create and flip.
 */
#include "minigl/mg_image.h"

#include <glad/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Largest side accepted by mg_image_create; keeps width * height * channels far inside 64 bits.
static const int MG_IMAGE_MAX_SIDE = 65536;

// A zeroed record fails this test, so an image that was destroyed or never created is refused
// before its data is touched.
static bool mg__image_valid(const mg_image_t* img) {
    return img && img->data && img->width > 0 && img->height > 0 && img->channels >= 1 && img->channels <= 4;
}

// The casts come before the multiplication: 65536 x 65536 x 4 is 2^34 bytes, far beyond an int.
// The caller has validated the image.
static size_t mg__image_bytes(const mg_image_t* img) {
    return (size_t)img->width * (size_t)img->height * (size_t)img->channels;
}

// The record may be uninitialised on entry. Its old contents are overwritten without being freed,
// so a live image must be destroyed first. On failure the record is left zeroed.
int mg_image_create(mg_image_t* img, int width, int height, int channels) {
    if (!img) return 0;
    std::memset(img, 0, sizeof *img);
    if (width <= 0 || height <= 0 || width > MG_IMAGE_MAX_SIDE || height > MG_IMAGE_MAX_SIDE || channels < 1 ||
        channels > 4)
        return 0;
    unsigned char* data = static_cast<unsigned char*>(std::calloc((size_t)width * (size_t)height, (size_t)channels));
    if (!data) return 0;
    img->data = data;
    img->width = width;
    img->height = height;
    img->channels = channels;
    return 1;
}

int mg_image_load(mg_image_t* img, const char* path) {
    if (!img) return 0;
    std::memset(img, 0, sizeof *img);
    if (!path) return 0;
    int w = 0, h = 0, n = 0;
    // The final 0 asks stb_image for no conversion, so n is both the file's channel count and the
    // number of bytes per pixel in px.
    unsigned char* px = stbi_load(path, &w, &h, &n, 0);
    if (!px) {
        std::fprintf(stderr, "mg_image: failed to load '%s'\n", path);
        return 0;
    }
    // Hand the pixels over in malloc'ed memory so mg_image_destroy can always use free().
    size_t bytes = (size_t)w * (size_t)h * (size_t)n;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(bytes));
    if (data) std::memcpy(data, px, bytes);
    // Released before the allocation is tested, so that both outcomes free the decoder's buffer.
    stbi_image_free(px);
    if (!data) return 0;
    *img = {data, w, h, n};
    return 1;
}

int mg_image_clone(mg_image_t* dst, const mg_image_t* src) {
    // Cloning onto itself is refused because mg_image_create zeroes dst, which would lose the
    // source pointer before the copy.
    if (!dst || !mg__image_valid(src) || dst == src) return 0;
    if (!mg_image_create(dst, src->width, src->height, src->channels)) return 0;
    std::memcpy(dst->data, src->data, mg__image_bytes(src));
    return 1;
}

// Zeroing the record makes a second call harmless, since free accepts null.
void mg_image_destroy(mg_image_t* img) {
    if (!img) return;
    std::free(img->data);
    std::memset(img, 0, sizeof *img);
}

int mg_image_set_pixel(mg_image_t* img, int x, int y, const unsigned char* px) {
    if (!mg__image_valid(img) || !px || x < 0 || y < 0 || x >= img->width || y >= img->height) return 0;
    // With width 10 and 4 channels, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. The
    // caller's px must hold one byte per channel.
    std::memcpy(img->data + ((size_t)y * img->width + x) * img->channels, px, (size_t)img->channels);
    return 1;
}

// On failure px is left untouched. A buffer of 4 bytes is enough for any valid image.
int mg_image_get_pixel(const mg_image_t* img, int x, int y, unsigned char* px) {
    if (!mg__image_valid(img) || !px || x < 0 || y < 0 || x >= img->width || y >= img->height) return 0;
    std::memcpy(px, img->data + ((size_t)y * img->width + x) * img->channels, (size_t)img->channels);
    return 1;
}

int mg_image_fill(mg_image_t* img, const unsigned char* px) {
    if (!mg__image_valid(img) || !px) return 0;
    size_t n = (size_t)img->width * img->height;
    for (size_t i = 0; i < n; ++i) std::memcpy(img->data + i * img->channels, px, (size_t)img->channels);
    return 1;
}

// Calls fn(dst pixel, src pixel) for every source pixel that lands inside dst.
template <typename Fn>
static int mg__image_each_overlap(mg_image_t* dst, const mg_image_t* src, int dx, int dy, Fn fn) {
    if (!mg__image_valid(dst) || !mg__image_valid(src)) return 0;
    // The clip range is in source coordinates, in 64 bits so that extreme offsets cannot overflow.
    // For a source 4 wide and a destination 10 wide, dx = -1 gives columns 1 to 3, landing at 0 to
    // 2; dx = 8 gives columns 0 and 1, landing at 8 and 9. Without overlap the loops run zero
    // times and the call still succeeds.
    int64_t x0 = dx < 0 ? -(int64_t)dx : 0, y0 = dy < 0 ? -(int64_t)dy : 0;
    int64_t x1 = src->width, y1 = src->height;
    if ((int64_t)dx + x1 > dst->width) x1 = (int64_t)dst->width - dx;
    if ((int64_t)dy + y1 > dst->height) y1 = (int64_t)dst->height - dy;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            fn(dst->data + (((y + dy) * dst->width) + (x + dx)) * dst->channels,
               src->data + ((y * src->width) + x) * src->channels);
    return 1;
}

int mg_image_blit(mg_image_t* dst, const mg_image_t* src, int dx, int dy) {
    if (!mg__image_valid(dst) || !mg__image_valid(src)) return 0;
    // RGB onto RGBA copies three bytes and leaves the destination's alpha as it was; RGBA onto RGB
    // drops the alpha.
    size_t n = (size_t)(dst->channels < src->channels ? dst->channels : src->channels);
    return mg__image_each_overlap(dst, src, dx, dy, [n](unsigned char* d, const unsigned char* s) {
        std::memcpy(d, s, n);
    });
}

int mg_image_blit_blend(mg_image_t* dst, const mg_image_t* src, int dx, int dy) {
    if (!mg__image_valid(dst) || !mg__image_valid(src)) return 0;
    if (dst->channels != 4 || src->channels != 4) return mg_image_blit(dst, src, dx, dy);
    return mg__image_each_overlap(dst, src, dx, dy, [](unsigned char* d, const unsigned char* s) {
        int a = s[3];
        if (a == 0) return;
        if (a == 255) {
            std::memcpy(d, s, 4);
            return;
        }
        // Colours are not premultiplied, so each is weighted by its alpha and the sum divided by
        // the resulting alpha. Over an opaque destination with a = 128, out_a is 128 + 127 = 255,
        // and 200 over 100 gives (25600 + 12700) / 255 = 150.
        int da = d[3];
        int out_a = a + da * (255 - a) / 255;  // a > 0, so never zero
        for (int c = 0; c < 3; ++c) d[c] = (unsigned char)((s[c] * a + d[c] * da * (255 - a) / 255) / out_a);
        d[3] = (unsigned char)out_a;
    });
}

int mg_image_flip_v(mg_image_t* img) {
    if (!mg__image_valid(img)) return 0;
    size_t row = (size_t)img->width * img->channels;
    // Swaps rows in place from the outside in. With height 5, rows 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < img->height / 2; ++y) {
        unsigned char* a = img->data + (size_t)y * row;
        unsigned char* b = img->data + (size_t)(img->height - 1 - y) * row;
        for (size_t i = 0; i < row; ++i) {
            unsigned char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
    return 1;
}

// Reads from whichever framebuffer is bound for reading, so the caller binds the one it wants
// first.
int mg_image_screenshot(mg_image_t* img, int width, int height) {
    if (!mg_image_create(img, width, height, 4)) return 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img->data);
    // This is GL's default, not a saved value: a caller that uses another pack alignment must set
    // it again.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return mg_image_flip_v(img);  // GL rows start at the bottom
}

int mg_image_save_png(const mg_image_t* img, const char* path) {
    if (!mg__image_valid(img) || !path) return 0;
    // The last argument is the row stride in bytes, which equals width * channels because rows
    // have no padding.
    return stbi_write_png(path, img->width, img->height, img->channels, img->data, img->width * img->channels) != 0;
}

int mg_image_save_bmp(const mg_image_t* img, const char* path) {
    if (!mg__image_valid(img) || !path) return 0;
    // Unlike the PNG writer this one takes no stride and relies on the rows being contiguous.
    return stbi_write_bmp(path, img->width, img->height, img->channels, img->data) != 0;
}

int mg_image_save_tga(const mg_image_t* img, const char* path) {
    if (!mg__image_valid(img) || !path) return 0;
    return stbi_write_tga(path, img->width, img->height, img->channels, img->data) != 0;
}
