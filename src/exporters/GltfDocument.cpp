/*
 * Serialises a glTF document to JSON text and writes it to disk with its images and buffer. A
 * small writer class tracks open containers and takes care of commas and indentation, while one
 * function per group of sections feeds it preformatted values. Parts refer to each other by vector
 * index, so the sections must be written in the vectors' own order. Optional parts are left out
 * when their index is negative or their list is empty. On disk the JSON goes last, after the files
 * it names, and an early return discards what was written before it.
 */
#include "exporters/GltfDocument.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "exporters/ExportFiles.h"
#include "exporters/Utf8Text.h"

namespace tavi::exporters {

using tavi::util::Outcome;

namespace {

// --- JSON text ----------------------------------------------------------------------------------

// Two spaces per level, one member or element per line, "," ending every line but the last of
// its container. Values are pre-formatted text.
class JsonWriter {
public:
    std::string text;

    void beginObject(const char* key = nullptr) { open(key, '{'); }
    void beginArray(const char* key) { open(key, '['); }
    // Needs an open container. The closer is popped before indenting, so the bracket lines up with
    // the line that opened the container. Closing the root adds the final newline.
    void end() {
        const char close = closers.back();
        closers.pop_back();
        firsts.pop_back();
        text += '\n';
        indent();
        text += close;
        if (closers.empty()) text += '\n';
    }
    void member(const char* key, const std::string& value) {
        item();
        appendKey(key);
        text += value;
    }
    void element(const std::string& value) {
        item();
        text += value;
    }

private:
    // The closing bracket of each open container, innermost last; the size is also the nesting
    // depth used for indentation.
    std::vector<char> closers;
    // Runs parallel to closers: true until the container has received its first item.
    std::vector<bool> firsts;

    void open(const char* key, char bracket) {
        // The root has no parent, so it takes no separator or indentation.
        if (!closers.empty()) item();
        if (key) appendKey(key);
        text += bracket;
        closers.push_back(bracket == '{' ? '}' : ']');
        firsts.push_back(true);
    }
    // The comma is written in front of an item, once it is known that another one precedes it, so
    // the last item of a container has none.
    void item() {
        text += firsts.back() ? "\n" : ",\n";
        firsts.back() = false;
        indent();
    }
    void indent() { text.append(closers.size() * 2, ' '); }
    // Keys are not escaped, so they must be plain text; the callers here pass literals.
    void appendKey(const char* key) {
        text += '"';
        text += key;
        text += "\": ";
    }
};

std::string num(int64_t v) { return std::to_string(v); }

std::string numberList(const std::vector<int>& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(values[i]);
    }
    return s + "]";
}

// Accessor bounds must read back as the very floats in the buffer, or validators and loaders
// that check them against the data reject the file; gltfNumber's six decimals are kept where
// they do, the shortest exact form is used where they do not.
std::string fmtBound(float v) {
    std::string s = gltfNumber(v);
    // 0.25 prints as "0.25", reads back equal and is kept. 1e-7 prints as "0.0", reads back as 0
    // and falls through to the exact form "1e-07", which is valid JSON. Non-finite values keep
    // gltfNumber's "0.0", because NaN would fail the comparison and then print as text JSON lacks.
    if (!std::isfinite(v) || std::strtof(s.c_str(), nullptr) == v) return s;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The formatter is a parameter because accessor bounds need fmtBound's exact form, while ordinary
// values such as translations use gltfNumber.
std::string floatList(const float* values, size_t count, std::string (*format)(float)) {
    std::string s = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i) s += ", ";
        s += format(values[i]);
    }
    return s + "]";
}

// A file name as a URI reference relative to the document: every byte outside the unreserved
// characters of RFC 3986 (letters, digits, "-", ".", "_", "~") percent-encoded, so that "%",
// "#", "?", spaces and non-ASCII bytes name the file itself.
std::string uriOf(const std::string& fileName) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : fileName) {
        // Unsigned, so that bytes from 0x80 up give a table index of 8 to 15 below and not a
        // negative one.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            uri += ch;
        } else {
            uri += '%';
            // High half first: a space (0x20) becomes "%20", and a two-byte character C3 A9
            // becomes "%C3%A9".
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri;
}

// --- the document's sections, in the order of the file ------------------------------------------

void writeScene(JsonWriter& doc, const GltfDocument& d) {
    doc.beginObject("asset");
    doc.member("version", "\"2.0\"");
    doc.member("generator", "\"Quorvane\"");
    doc.end();
    // Selects the single entry of the scenes array written next.
    doc.member("scene", "0");
    doc.beginArray("scenes");
    doc.beginObject();
    doc.member("name", gltfString(d.sceneName));
    // glTF does not allow this array to be empty, so the member is dropped instead; the same goes
    // for a node's children.
    if (!d.sceneNodes.empty()) doc.member("nodes", numberList(d.sceneNodes));
    doc.end();
    doc.end();
}

void writeNodes(JsonWriter& doc, const GltfDocument& d) {
    if (d.nodes.empty()) return;
    doc.beginArray("nodes");
    for (const GltfNode& node : d.nodes) {
        doc.beginObject();
        doc.member("name", gltfString(node.name));
        if (!node.children.empty()) doc.member("children", numberList(node.children));
        if (node.translation) doc.member("translation", floatList(node.translation->data(), 3, gltfNumber));
        // Index 0 is a valid reference, so absence is tested as a negative value.
        if (node.mesh >= 0) doc.member("mesh", num(node.mesh));
        if (node.skin >= 0) doc.member("skin", num(node.skin));
        doc.end();
    }
    doc.end();
}

void writeMeshesAndSkins(JsonWriter& doc, const GltfDocument& d) {
    if (!d.meshes.empty()) {
        doc.beginArray("meshes");
        for (const GltfMesh& mesh : d.meshes) {
            doc.beginObject();
            doc.member("name", gltfString(mesh.name));
            doc.beginArray("primitives");
            for (const GltfPrimitive& p : mesh.primitives) {
                doc.beginObject();
                doc.beginObject("attributes");
                // Position, normal, texture coordinates, indices and material are written without
                // a test, so a primitive must have them set; the default -1 would end up in the
                // file. Only the skinning attributes are optional.
                doc.member("POSITION", num(p.position));
                doc.member("NORMAL", num(p.normal));
                doc.member("TEXCOORD_0", num(p.texCoord));
                if (p.joints >= 0) doc.member("JOINTS_0", num(p.joints));
                if (p.weights >= 0) doc.member("WEIGHTS_0", num(p.weights));
                doc.end();
                doc.member("indices", num(p.indices));
                doc.member("material", num(p.material));
                doc.end();
            }
            doc.end();
            doc.end();
        }
        doc.end();
    }
    if (!d.skins.empty()) {
        doc.beginArray("skins");
        for (const GltfSkin& skin : d.skins) {
            doc.beginObject();
            doc.member("name", gltfString(skin.name));
            doc.member("inverseBindMatrices", num(skin.inverseBindMatrices));
            // The order matters: JOINTS_0 values are positions in this list, not node indices, and
            // the inverse bind matrices follow the same order.
            doc.member("joints", numberList(skin.joints));
            doc.end();
        }
        doc.end();
    }
}

void writeAnimations(JsonWriter& doc, const GltfDocument& d) {
    if (d.animations.empty()) return;
    doc.beginArray("animations");
    for (const GltfAnimation& a : d.animations) {
        doc.beginObject();
        doc.member("name", gltfString(a.name));
        doc.beginArray("samplers");
        for (const GltfSampler& s : a.samplers)
            doc.element("{\"input\": " + num(s.input) + ", \"output\": " + num(s.output) +
                        ", \"interpolation\": \"LINEAR\"}");
        doc.end();
        doc.beginArray("channels");
        // The sampler index counts within this animation's own samplers, while the node index
        // counts over the whole document. The path is inserted unescaped, so it must be one of
        // glTF's plain property names.
        for (const GltfChannel& c : a.channels)
            doc.element("{\"sampler\": " + num(c.sampler) + ", \"target\": {\"node\": " + num(c.node) +
                        ", \"path\": \"" + c.path + "\"}}");
        doc.end();
        doc.end();
    }
    doc.end();
}

void writeMaterials(JsonWriter& doc, const GltfDocument& d) {
    if (d.materials.empty()) return;
    doc.beginArray("materials");
    for (const GltfMaterial& m : d.materials) {
        doc.beginObject();
        doc.member("name", gltfString(m.name));
        doc.beginObject("pbrMetallicRoughness");
        doc.member("metallicFactor", gltfNumber(m.metallic));
        doc.member("roughnessFactor", gltfNumber(m.roughness));
        if (m.baseColorTexture >= 0) doc.member("baseColorTexture", "{\"index\": " + num(m.baseColorTexture) + "}");
        doc.end();
        // An opaque material writes neither member, since OPAQUE is glTF's default; the cutoff has
        // a meaning only with MASK.
        if (m.alphaMode == GltfAlphaMode::Mask) {
            doc.member("alphaMode", "\"MASK\"");
            doc.member("alphaCutoff", gltfNumber(m.alphaCutoff));
        } else if (m.alphaMode == GltfAlphaMode::Blend) {
            doc.member("alphaMode", "\"BLEND\"");
        }
        // Left out when false, which is glTF's default.
        if (m.doubleSided) doc.member("doubleSided", "true");
        doc.end();
    }
    doc.end();
}

void writeTexturesAndImages(JsonWriter& doc, const GltfDocument& d) {
    if (!d.textures.empty()) {
        doc.beginArray("textures");
        for (const GltfTexture& t : d.textures) doc.element("{\"source\": " + num(t.source) + "}");
        doc.end();
    }
    if (!d.images.empty()) {
        doc.beginArray("images");
        for (const GltfImage& image : d.images)
            doc.element("{\"uri\": " + gltfString(uriOf(image.fileName)) + ", \"mimeType\": \"image/png\"}");
        doc.end();
    }
}

void writeBufferData(JsonWriter& doc, const GltfDocument& d) {
    if (!d.accessors.empty()) {
        doc.beginArray("accessors");
        for (const GltfAccessor& a : d.accessors) {
            std::string s = "{\"bufferView\": " + num(a.bufferView) + ", \"componentType\": " + num(a.componentType) +
                            ", \"count\": " + num(a.count) + ", \"type\": " + gltfString(a.type);
            // Bounds use fmtBound, so that they equal the floats stored in the buffer.
            if (!a.min.empty()) s += ", \"min\": " + floatList(a.min.data(), a.min.size(), fmtBound);
            if (!a.max.empty()) s += ", \"max\": " + floatList(a.max.data(), a.max.size(), fmtBound);
            doc.element(s + "}");
        }
        doc.end();
    }
    if (!d.bufferViews.empty()) {
        doc.beginArray("bufferViews");
        for (const GltfBufferView& v : d.bufferViews) {
            // The document has a single buffer, so each view refers to buffer 0.
            std::string s = "{\"buffer\": 0, \"byteOffset\": " + num(int64_t(v.byteOffset)) +
                            ", \"byteLength\": " + num(int64_t(v.byteLength));
            if (v.byteStride > 0) s += ", \"byteStride\": " + num(v.byteStride);
            if (v.target > 0) s += ", \"target\": " + num(v.target);
            doc.element(s + "}");
        }
        doc.end();
    }
    // The same condition decides in writeGltfFiles whether the binary file is written, so the JSON
    // names it exactly when it is put on disk.
    if (!d.buffer.empty()) {
        doc.beginArray("buffers");
        doc.beginObject();
        doc.member("uri", gltfString(uriOf(d.bufferFileName)));
        doc.member("byteLength", num(int64_t(d.buffer.size())));
        doc.end();
        doc.end();
    }
}

}  // namespace

// The data must not point into this document's buffer, because growing the buffer may move its
// storage. Each call adds one view and one accessor, and any bufferView set by the caller is
// overwritten.
int GltfDocument::addAccessor(const void* data, size_t length, int target, GltfAccessor accessor) {
    // Rounds the size up to a multiple of 4 with zero bytes: 6 becomes 8, while 8 stays. glTF
    // wants accessor data aligned to its component size, which is at most 4 bytes. The padding
    // belongs to no view, as the offset is taken after it.
    buffer.resize((buffer.size() + 3) / 4 * 4, 0);
    const size_t offset = buffer.size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), bytes, bytes + length);
    // Stride 0 leaves byteStride unwritten, which means the elements are tightly packed.
    bufferViews.push_back({offset, length, 0, target});
    accessor.bufferView = int(bufferViews.size() - 1);
    accessors.push_back(std::move(accessor));
    return int(accessors.size() - 1);
}

std::string gltfJson(const GltfDocument& document) {
    JsonWriter doc;
    doc.beginObject();
    writeScene(doc, document);
    writeNodes(doc, document);
    writeMeshesAndSkins(doc, document);
    writeAnimations(doc, document);
    writeMaterials(doc, document);
    writeTexturesAndImages(doc, document);
    writeBufferData(doc, document);
    // Closes the root object, which also appends the final newline.
    doc.end();
    return doc.text;
}

Outcome writeGltfFiles(const std::string& dir, const std::string& gltfFileName, const GltfDocument& document,
                       const tavi::util::Logger& log) {
    // Each failure return below destroys this set and with it removes the files already written.
    ExportFiles files;
    for (const GltfImage& image : document.images) {
        const std::string path = dir + "/" + image.fileName;
        // The pixels reach the encoder only when the image reports itself complete; an incomplete
        // one counts as a failed write.
        if (!image.pixels.complete() ||
            !files.writePng(path, image.pixels.width, image.pixels.height, image.pixels.pixels.data())) {
            log.error("Failed to write texture: %s", path.c_str());
            return Outcome::failure("could not write the files");
        }
    }
    // A document without a buffer names no .bin file (glTF has no empty buffers).
    const std::string binPath = dir + "/" + document.bufferFileName;
    if (!document.buffer.empty() && !files.write(binPath, document.buffer.data(), document.buffer.size())) {
        log.error("Failed to write binary buffer: %s", binPath.c_str());
        return Outcome::failure("could not write the files");
    }
    const std::string gltfPath = dir + "/" + gltfFileName;
    if (!files.write(gltfPath, gltfJson(document))) {
        log.error("Failed to write glTF: %s", gltfPath.c_str());
        return Outcome::failure("could not write the files");
    }
    // Reached only once the JSON is in place too; until then the destructor would remove the whole
    // export.
    files.keep();
    return Outcome::ok();
}

std::string gltfNumber(float value) {
    // Negative zero compares equal to 0, so this assignment also drops its sign.
    if (value == 0.0f || !std::isfinite(value)) value = 0.0f;
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, which fit.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", double(value));
    std::string s = buf;
    // 0.250000 is cut to "0.25", and 3.000000 to "3." and then completed to "3.0". Without a point
    // nothing is trimmed, since the zeros would belong to the whole number.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s += '0';
    }
    return s;
}

std::string gltfString(const std::string& text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    // Each round consumes at least one byte, whichever branch it takes, so the loop ends on
    // malformed text too.
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text.data() + i, text.size() - i);
        if (length == 0) {  // JSON text is UTF-8: a byte that starts no character becomes U+FFFD
            s += "\xEF\xBF\xBD";
            // Only the one bad byte is skipped, so a valid character right after it survives.
            ++i;
            continue;
        }
        // Multi-byte characters are copied whole; their bytes need no escape in JSON.
        if (length > 1) {
            s.append(text, i, length);
            i += length;
            continue;
        }
        const char ch = text[i++];
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\b': s += "\\b"; break;
        case '\f': s += "\\f"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                s += buf;
            } else {
                s += ch;
            }
        }
    }
    s += '"';
    return s;
}

}  // namespace tavi::exporters
