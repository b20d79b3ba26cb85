// Build-time generator of the splash image: the product name in DejaVu Sans with a soft gold
// glow and a small tag line, on a fully transparent 750 x 500 canvas. Writes a C++ source that
// defines kesto::app::splash_png_data / splash_png_size, and optionally the PNG itself.
//
// usage: splash_image_gen <font.ttf> <out.cpp> [out.png]
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 750, H = 500;

struct Plane {
    std::vector<float> v = std::vector<float>(W * H, 0.0f);  // coverage 0..1
    float& at(int x, int y) { return v[(size_t)y * W + x]; }
};

bool readFile(const char* path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !out.empty();
}

float textWidth(const stbtt_fontinfo& font, float scale, const char* text) {
    float w = 0;
    for (const char* p = text; *p; ++p) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, *p, &adv, &lsb);
        w += adv * scale;
        if (p[1]) w += stbtt_GetCodepointKernAdvance(&font, p[0], p[1]) * scale;
    }
    return w;
}

// Rasterises text with its baseline at y, centred horizontally, into the plane (max blend).
void drawText(Plane& plane, const stbtt_fontinfo& font, float pixelHeight, float baseline, const char* text) {
    float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float x = (W - textWidth(font, scale, text)) * 0.5f;
    for (const char* p = text; *p; ++p) {
        int adv = 0, lsb = 0, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&font, *p, &adv, &lsb);
        float fx = x - std::floor(x);
        stbtt_GetCodepointBitmapBoxSubpixel(&font, *p, scale, scale, fx, 0, &x0, &y0, &x1, &y1);
        int gw = x1 - x0, gh = y1 - y0;
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> glyph((size_t)gw * gh);
            stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), gw, gh, gw, scale, scale, fx, 0, *p);
            int ox = (int)std::floor(x) + x0, oy = (int)std::lround(baseline) + y0;
            for (int gy = 0; gy < gh; ++gy)
                for (int gx = 0; gx < gw; ++gx) {
                    int px = ox + gx, py = oy + gy;
                    if (px < 0 || py < 0 || px >= W || py >= H) continue;
                    plane.at(px, py) = std::max(plane.at(px, py), glyph[(size_t)gy * gw + gx] / 255.0f);
                }
        }
        x += adv * scale;
        if (p[1]) x += stbtt_GetCodepointKernAdvance(&font, p[0], p[1]) * scale;
    }
}

// Three box blurs in each direction approximate a Gaussian of sigma ~ radius.
Plane blur(const Plane& src, int radius) {
    Plane a = src, b;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < H; ++y) {
            float sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += x >= 0 && x < W ? a.at(x, y) : 0;
            for (int x = 0; x < W; ++x) {
                b.at(x, y) = sum / (2 * radius + 1);
                int add = x + radius + 1, sub = x - radius;
                if (add < W) sum += a.at(add, y);
                if (sub >= 0) sum -= a.at(sub, y);
            }
        }
        for (int x = 0; x < W; ++x) {
            float sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += y >= 0 && y < H ? b.at(x, y) : 0;
            for (int y = 0; y < H; ++y) {
                a.at(x, y) = sum / (2 * radius + 1);
                int add = y + radius + 1, sub = y - radius;
                if (add < H) sum += b.at(x, add);
                if (sub >= 0) sum -= b.at(x, sub);
            }
        }
    }
    return a;
}

struct Rgba {
    float r, g, b, a;  // straight (not premultiplied) alpha
};

// Porter-Duff "over" with straight alpha.
Rgba over(Rgba top, Rgba under) {
    float a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto ch = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

void appendPng(void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(ctx);
    out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <font.ttf> <out.cpp> [out.png]\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> ttf;
    stbtt_fontinfo font;
    if (!readFile(argv[1], ttf) || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        std::fprintf(stderr, "splash_image_gen: cannot read font %s\n", argv[1]);
        return 1;
    }

    Plane title, tag, rule;
    drawText(title, font, 138.0f, 268.0f, "Quorvane");
    drawText(tag, font, 26.0f, 345.0f, "model viewer & exporter");
    for (int x = 150; x < W - 150; ++x) {
        // A thin rule that fades toward both ends.
        float t = 1.0f - std::fabs((x - W * 0.5f) / (W * 0.5f - 150.0f));
        for (int y = 296; y < 298; ++y) rule.at(x, y) = std::min(1.0f, t * 1.6f);
    }
    Plane glowWide = blur(title, 14), glowNear = blur(title, 4);

    const Rgba gold{196 / 255.0f, 164 / 255.0f, 72 / 255.0f, 1};
    std::vector<unsigned char> pixels((size_t)W * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float glowA = std::min(1.0f, glowWide.at(x, y) * 0.9f + glowNear.at(x, y) * 0.5f);
            Rgba c{gold.r, gold.g, gold.b, glowA * 0.85f};
            c = over({gold.r, gold.g, gold.b, rule.at(x, y) * 0.9f}, c);
            // Title face: warm parchment, a little brighter toward its top.
            float shade = 1.0f - 0.18f * std::clamp((y - 160.0f) / 110.0f, 0.0f, 1.0f);
            c = over({0.96f * shade, 0.91f * shade, 0.80f * shade, title.at(x, y)}, c);
            c = over({215 / 255.0f, 205 / 255.0f, 190 / 255.0f, tag.at(x, y)}, c);
            unsigned char* p = &pixels[((size_t)y * W + x) * 4];
            p[0] = (unsigned char)std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255);
            p[1] = (unsigned char)std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255);
            p[2] = (unsigned char)std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255);
            p[3] = (unsigned char)std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255);
            if (p[3] == 0) p[0] = p[1] = p[2] = 0;
        }

    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendPng, &png, W, H, 4, pixels.data(), W * 4)) {
        std::fprintf(stderr, "splash_image_gen: PNG encoding failed\n");
        return 1;
    }
    if (argc > 3) {
        std::ofstream(argv[3], std::ios::binary).write((const char*)png.data(), (std::streamsize)png.size());
    }

    std::ostringstream src;
    src << "// Generated by splash_image_gen; do not edit.\n#include \"app/SplashImage.h\"\n\n"
        << "namespace kesto::app {\n\nconst unsigned int splash_png_size = " << png.size() << ";\n"
        << "const unsigned char splash_png_data[" << png.size() << "] = {";
    for (size_t i = 0; i < png.size(); ++i) src << (i % 20 ? "" : "\n") << (unsigned)png[i] << ",";
    src << "\n};\n\n}  // namespace kesto::app\n";
    std::ofstream out(argv[2], std::ios::binary);
    out << src.str();
    if (!out) {
        std::fprintf(stderr, "splash_image_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
