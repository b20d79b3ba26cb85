// The batch tool run as a user runs it, for the batch tests: the real executable started from
// an argument vector with a chosen environment, its output streams read back, and the files it
// wrote listed and decoded (PNGs by stb_image, independently of the exporters). Test thread.
#pragma once

#include <stb_image.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace qvtest::batch {

inline const std::string BATCH = QV_BATCH_PATH;

struct BatchResult {
    int code = -1;
    std::string out, err;
};

// args follow the program's path, or with `withProgram` false are the whole command line. A run
// still going after `seconds` is killed and reports code -1.
inline BatchResult runBatch(const std::string& scratch, const std::vector<std::string>& args, bool withProgram = true,
                            double seconds = 240, const std::map<std::string, std::optional<std::string>>& env = {}) {
    std::vector<std::string> argv;
    if (withProgram) argv.push_back(BATCH);
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = scratch + "/stdout.txt", errPath = scratch + "/stderr.txt";
    qvtest::Process p(argv, env, errPath, outPath);
    BatchResult r;
    if (!p.started()) return r;
    r.code = p.wait(seconds).value_or(-1);
    r.out = qvtest::readFile(outPath);
    r.err = qvtest::readFile(errPath);
    return r;
}

// Relative paths of the files below a folder, sorted.
inline std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline Image decodePng(const std::string& path) {
    Image img;
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &img.width, &img.height, &n, 4);
    if (!data) return img;
    img.rgba.assign(data, data + (size_t)img.width * (size_t)img.height * 4);
    stbi_image_free(data);
    return img;
}

// Each file below `root` by name with what it shows: a PNG's size and decoded pixels, any other
// file's bytes. Two folders that hold the same files give equal maps.
inline std::map<std::string, std::string> contentsBelow(const std::string& root) {
    std::map<std::string, std::string> contents;
    for (const std::string& f : filesBelow(root)) {
        if (std::filesystem::path(f).extension() == ".png") {
            const Image img = decodePng(root + "/" + f);
            contents[f] = std::to_string(img.width) + "x" + std::to_string(img.height) + ":" +
                          std::string(img.rgba.begin(), img.rgba.end());
        } else {
            contents[f] = qvtest::readFile(root + "/" + f);
        }
    }
    return contents;
}

// The names of a contents map, for messages.
inline std::string namesOf(const std::map<std::string, std::string>& contents) {
    std::string names;
    for (const auto& [name, bytes] : contents) names += name + " ";
    return names;
}

}  // namespace qvtest::batch
