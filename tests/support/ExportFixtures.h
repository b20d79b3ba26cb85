// What the exporter tests share: builder models parsed as the viewer parses them, small BLP
// textures decoded and uploaded, PNGs read back with stb_image (as a user's tool reads them),
// the wolf and sword that the OBJ and IMR tests draw, and the demo installation opened as the
// viewer opens it. Header-only; test thread; textures and renderers need the GL test context.
#pragma once

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ModelLoader.h"
#include "builders/BlpBuilder.h"
#include "builders/M2Builder.h"
#include "demo/DemoInstallation.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "util/OwnedTexture.h"
#include "support/TestSupport.h"
#include "wow/BlpTexture.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace qvtest {

// The builder's model parsed; a refused model fails the test and comes back empty.
inline tavi::M2Model parseBuilt(const M2Builder& b) {
    auto m = tavi::parseM2(b.build());
    EXPECT_TRUE(m.has_value());
    return m ? std::move(*m) : tavi::M2Model{};
}

// A palette BLP of the given RGBA pixels, decoded and uploaded as the viewer does; `rgba` is
// what the decoder gave back, the pixels an export must reproduce.
struct UploadedTexture {
    std::vector<uint8_t> rgba;
    std::shared_ptr<tavi::OwnedTexture> gpu;
};
inline UploadedTexture uploadBlp(int width, int height, const std::vector<uint8_t>& rgba) {
    const auto image = kesto::wow::decodeBlp(BlpBuilder::palette(width, height, rgba, 8).build());
    EXPECT_TRUE(image.has_value());
    UploadedTexture t{image ? image->rgba : std::vector<uint8_t>{}, nullptr};
    mg_texture_t tex = {};
    mg_texture_create(&tex, width, height, 4, t.rgba.data(), MG_FILTER_LINEAR, MG_WRAP_REPEAT);
    t.gpu = std::make_shared<tavi::OwnedTexture>(tex);
    return t;
}

// RGBA, top row first; no pixels (and size 0 x 0) when the file does not decode.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};
namespace detail {
inline Png takePng(stbi_uc* data, int width, int height) {
    Png png;
    if (!data) return png;
    png.width = width;
    png.height = height;
    png.px.assign(data, data + size_t(width) * size_t(height) * 4);
    stbi_image_free(data);
    return png;
}
}  // namespace detail
inline Png readPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    return detail::takePng(data, w, h);
}
inline Png decodePng(const std::vector<uint8_t>& file) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
    return detail::takePng(data, w, h);
}

// The geosets every exporter test wolf has after its own geoset 0, as (renderer index: id)
// 1: 1, a quad at file height 1, then 2: 5, 3: 3 and 4: 4, one triangle each at the height of
// its id, geoset 3 wound the other way. The tests hide id 5; texture units are the wolf's own.
inline M2Builder& addWolfGeosets(M2Builder& b) {
    return b.submesh(1)
        .vertex({0, 0, 1})
        .vertex({1, 0, 1})
        .vertex({1, 1, 1})
        .vertex({0, 1, 1})
        .triangle(0, 1, 2)
        .triangle(0, 2, 3)
        .submesh(5)
        .vertex({0, 0, 2})
        .vertex({1, 0, 2})
        .vertex({0, 1, 2})
        .triangle(0, 1, 2)
        .submesh(3)
        .vertex({0, 0, 3})
        .vertex({1, 0, 3})
        .vertex({0, 1, 3})
        .triangle(0, 2, 1)
        .submesh(4)
        .vertex({0, 0, 4})
        .vertex({1, 0, 4})
        .vertex({0, 1, 4})
        .triangle(0, 1, 2);
}

// One bone; geoset 0 drawn with the host's texture A (texture 0), geoset 1 with its own C.
// Vertex 0 is fully weighted with normal +X; vertex 2's normal is file -Y.
inline M2Builder sword() {
    return M2Builder()
        .name("Sword")
        .bone(-1, {0, 0, 0})
        .submesh(0)
        .vertex({0, 0, 0}, {1, 0, 0}, {0, 0}, {0, 0, 0, 0}, {255, 0, 0, 0})
        .vertex({1, 0, 0}, {0, 0, 1})
        .vertex({0, 1, 0}, {0, -1, 0})
        .triangle(0, 1, 2)
        .submesh(1)
        .vertex({0, 0, 5})
        .vertex({1, 0, 5})
        .vertex({0, 1, 5})
        .triangle(0, 1, 2)
        .texture(0, "A.blp")
        .texture(0, "C.blp")
        .texUnit(0, 0)
        .texUnit(1, 1);
}

// A host wolf drawn with textures A and B, its geoset id 5 hidden, and the sword drawn with A
// and C, each loaded into a real renderer; the textures and the wolf are the test's own.
class WolfAndSwordGl : public ::testing::Test {
protected:
    WolfAndSwordGl(const M2Builder& wolf, UploadedTexture textureA, UploadedTexture textureB, UploadedTexture textureC)
        : a(std::move(textureA)), b(std::move(textureB)), c(std::move(textureC)), wolfModel(parseBuilt(wolf)) {}

    void SetUp() override {
        StderrCapture quiet;
        ASSERT_TRUE(host.load(wolfModel, {a.gpu, b.gpu}));
        host.setGeosetVisible(5, false);
        ASSERT_TRUE(attached.load(swordModel, {a.gpu, c.gpu}));
    }

    TempDir dir;
    UploadedTexture a, b, c;
    tavi::M2Model wolfModel;
    tavi::M2Model swordModel = parseBuilt(sword());
    tavi::ModelRenderer host;
    tavi::ModelRenderer attached;
};

// The demo installation, written once per test suite, with its four archives open and the
// game data loaded: the viewer after loading, before a model is chosen.
class DemoGameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new TempDir();
        ASSERT_TRUE(qvdemo::writeDemoInstallation(demo->str(), &summary));
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
    void SetUp() override {
        StderrCapture quiet;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(chain.addArchive(demo->str() + "/Data/" + name));
        ASSERT_TRUE(db.load(chain));
        loader.hasGameData = true;
    }

    inline static TempDir* demo = nullptr;
    inline static qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    kesto::app::ModelLoader loader{chain, db};
};

}  // namespace qvtest
