// mg_image: CPU-side 8-bit images (1..4 channels, rows top-down) with pixel access, blits,
// alpha blending, vertical flip, framebuffer capture and PNG/BMP/TGA writing.
//
// An mg_image_t owns its data (malloc'ed); mg_image_destroy frees it and zeroes the record.
// Functions return 1 on success, 0 on failure (bad arguments, allocation, I/O). Any thread,
// except mg_image_screenshot (main thread, context current).
#pragma once

typedef struct mg_image_t {
    unsigned char* data;
    int width, height, channels;
} mg_image_t;

int mg_image_create(mg_image_t* img, int width, int height, int channels);  // zero-filled
int mg_image_load(mg_image_t* img, const char* path);                       // own channel count
int mg_image_clone(mg_image_t* dst, const mg_image_t* src);
void mg_image_destroy(mg_image_t* img);
int mg_image_set_pixel(mg_image_t* img, int x, int y, const unsigned char* px);  // channels bytes
int mg_image_get_pixel(const mg_image_t* img, int x, int y, unsigned char* px);
int mg_image_fill(mg_image_t* img, const unsigned char* px);
// Copies min(channels) channels of src onto dst at (dx, dy), clipped to dst.
int mg_image_blit(mg_image_t* dst, const mg_image_t* src, int dx, int dy);
// Source-over blending when both are RGBA; otherwise the same as mg_image_blit.
int mg_image_blit_blend(mg_image_t* dst, const mg_image_t* src, int dx, int dy);
int mg_image_flip_v(mg_image_t* img);
int mg_image_screenshot(mg_image_t* img, int width, int height);  // RGBA, top row first
int mg_image_save_png(const mg_image_t* img, const char* path);
int mg_image_save_bmp(const mg_image_t* img, const char* path);
int mg_image_save_tga(const mg_image_t* img, const char* path);
