// GltfCheck: how the glTF tests read an export back: the document through nlohmann's JSON
// reader, accessor data out of the .bin, the verdict of the Khronos glTF-Validator
// (tools/gltf-validator/validate.js, run with node), which every written file must pass with
// no errors, and what Blender's importer makes of a file (blenderImport). A validator or a
// Blender that cannot run fails the test with a message saying so.
// Header-only, shared by the exporter test files; test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace qvtest::gltf {

using nlohmann::json;

inline json readDocument(const std::string& gltfPath) {
    const std::string text = qvtest::readFile(gltfPath);
    json doc = json::parse(text, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << gltfPath << " is not JSON:\n" << text.substr(0, 2000);
    return doc.is_discarded() ? json::object() : doc;
}

// The accessor's elements as floats (unsigned bytes and ints converted), tightly packed as the
// exporter writes them; empty (with a failure) when the accessor does not fit the buffer.
inline std::vector<float> accessorValues(const json& doc, const std::string& bin, int index) {
    const json& a = doc["accessors"].at(size_t(index));
    const json& v = doc["bufferViews"].at(a["bufferView"].get<size_t>());
    static const std::pair<const char*, size_t> COMPONENTS[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    size_t components = 0;
    for (const auto& [type, n] : COMPONENTS)
        if (a["type"] == type) components = n;
    const int componentType = a["componentType"].get<int>();
    const size_t size = componentType == 5121 ? 1 : 4;
    const size_t count = a["count"].get<size_t>() * components;
    const size_t offset = v["byteOffset"].get<size_t>();
    if (count * size > v["byteLength"].get<size_t>() || offset + count * size > bin.size()) {
        ADD_FAILURE() << "accessor " << index << " does not fit its view or the buffer";
        return {};
    }
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const char* p = bin.data() + offset + i * size;
        if (componentType == 5126) {
            std::memcpy(&out[i], p, 4);
        } else if (componentType == 5125) {
            uint32_t u;
            std::memcpy(&u, p, 4);
            out[i] = float(u);
        } else {
            out[i] = float(uint8_t(*p));
        }
    }
    return out;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::filesystem::path sourceRoot() {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return source && *source ? std::filesystem::path(source)
                             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

inline std::filesystem::path validatorScript() { return sourceRoot() / "tools" / "gltf-validator" / "validate.js"; }

// Runs the validator on the file and expects a report without errors (and, with `noWarnings`,
// without warnings). Warnings and infos are printed, one line per issue code, so that a run
// shows them.
inline void expectValid(const std::string& gltfPath, bool noWarnings = false) {
    const std::string command = "node " + shellQuote(validatorScript().string()) + " " + shellQuote(gltfPath) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "could not start: " << command;
    std::string output;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, got);
    const int status = ::pclose(pipe);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ASSERT_TRUE(exitCode == 0 || exitCode == 1)
        << "the glTF validator did not run (exit " << exitCode << "; install it with scripts/setup.sh):\n"
        << command << "\n"
        << output;
    const json report = json::parse(output, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << "the validator printed no report:\n" << output;
    const json& issues = report["issues"];
    std::string errors;
    std::set<std::string> shown;
    for (const json& m : issues["messages"]) {
        const int severity = m["severity"].get<int>();
        const std::string line = m["code"].get<std::string>() + " at " + m.value("pointer", std::string()) + ": " +
                                 m["message"].get<std::string>();
        if (severity == 0)
            errors += line + "\n";
        else if (shown.insert(m["code"].get<std::string>()).second)
            std::printf("[validator] %s: %s %s\n", std::filesystem::path(gltfPath).filename().c_str(),
                        severity == 1 ? "warning" : severity == 2 ? "info" : "hint", line.c_str());
    }
    EXPECT_EQ(issues["numErrors"].get<int>(), 0) << gltfPath << "\n" << errors;
    if (noWarnings) {
        EXPECT_EQ(issues["numWarnings"].get<int>(), 0) << gltfPath;
    }
    EXPECT_EQ(exitCode, issues["numErrors"].get<int>() > 0 ? 1 : 0);
}

// What Blender's glTF importer makes of the file (tests/support/blender_gltf_summary.py): the
// armatures with their bones, the mesh objects with their parents, vertex counts, images and
// world bounding boxes in Blender's Z-up axes. An empty object, with a failure saying why, when
// Blender is missing or the import fails.
inline json blenderImport(const std::string& gltfPath) {
    const std::string script = (sourceRoot() / "tests" / "support" / "blender_gltf_summary.py").string();
    const std::string command = "blender -b --factory-startup --python-exit-code 3 --python " + shellQuote(script) +
                                " -- " + shellQuote(gltfPath) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "could not start: " << command;
        return json::object();
    }
    std::string output;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, got);
    const int status = ::pclose(pipe);
    const size_t at = output.find("QV-SUMMARY ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        ADD_FAILURE() << "Blender did not import " << gltfPath << " (install it with scripts/setup.sh):\n"
                      << command << "\n" << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
        return json::object();
    }
    const json summary = json::parse(output.substr(at + 11, output.find('\n', at) - at - 11), nullptr, false);
    if (summary.is_discarded()) ADD_FAILURE() << "Blender printed no summary:\n" << output;
    return summary.is_discarded() ? json::object() : summary;
}

// Each view starts on a 4-byte boundary and lies inside the buffer, whose length the document
// states correctly.
inline void expectAlignedViews(const json& doc, const std::string& bin) {
    ASSERT_TRUE(doc.contains("buffers"));
    EXPECT_EQ(doc["buffers"][0]["byteLength"].get<size_t>(), bin.size());
    for (size_t i = 0; i < doc["bufferViews"].size(); ++i) {
        const json& v = doc["bufferViews"][i];
        EXPECT_EQ(v["byteOffset"].get<size_t>() % 4, 0u) << "buffer view " << i;
        EXPECT_LE(v["byteOffset"].get<size_t>() + v["byteLength"].get<size_t>(), bin.size()) << "buffer view " << i;
    }
}

}  // namespace qvtest::gltf
