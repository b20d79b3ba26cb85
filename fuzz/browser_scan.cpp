// The archive chain's listing and the model browser's scan on arbitrary input: the sorted,
// de-duplicated listing, every folder of the tree opened, the stem index and the Files-tab
// search. An input starting with "MPQ" is an archive (written to a file of this process, as
// StormLib opens archives by path); any other input is up to four list files separated by NUL
// bytes, merged as the chain merges the archives' lists. Checks, aborting on a fault: the list is
// strictly in path order with no two names a lookup would confuse, every file is reached once
// in the tree, under a folder whose path it starts with, and every stem finds a model of that stem.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Catalog.h"
#include "wow/MpqChain.h"

namespace {

using kesto::core::Catalog;
using kesto::wow::FileList;

void check(bool ok) {
    if (!ok) std::abort();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view stemOf(std::string_view path) {
    size_t begin = path.size();
    while (begin > 0 && !isSeparator(path[begin - 1])) --begin;
    std::string_view name = path.substr(begin);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

void checkList(const FileList& list) {
    std::unordered_map<uint64_t, std::vector<size_t>> byHash;  // equal names under lookup rules hash alike
    for (size_t i = 0; i < list.size(); ++i) {
        check(!list[i].empty() && kesto::wow::isListableName(list[i]) && list[i].data()[list[i].size()] == '\0');
        if (i > 0) check(kesto::wow::pathLess(list[i - 1], list[i]));
        std::vector<size_t>& same = byHash[kesto::wow::archiveNameHash(list[i])];
        for (size_t j : same) check(!kesto::wow::sameArchiveName(list[i], list[j]));
        same.push_back(i);
    }
}

void checkCatalog(Catalog& browser, std::string_view search) {
    const FileList& models = browser.models;
    std::vector<uint8_t> reached(models.size(), 0);
    std::vector<uint32_t> open{0};
    while (!open.empty()) {
        const uint32_t node = open.back();
        open.pop_back();
        browser.expand(node);
        const Catalog::DirNode folder = browser.nodes[node];
        check(folder.first <= folder.last && folder.last <= models.size());
        for (uint32_t f = folder.fileBegin; f < folder.fileEnd; ++f) {
            const uint32_t m = browser.fileRefs[f];
            check(m >= folder.first && m < folder.last && !reached[m]);
            reached[m] = 1;
            const std::string_view name = models[m].substr(folder.prefixBytes);
            check(!name.empty());
            for (char c : name) check(!isSeparator(c));
        }
        for (uint32_t c = folder.childBegin; c < folder.childEnd; ++c) {
            const Catalog::DirNode& child = browser.nodes[c];
            check(child.first >= folder.first && child.last <= folder.last && child.first < child.last);
            check(child.prefixBytes > folder.prefixBytes);
            if (c > folder.childBegin) check(browser.nodes[c - 1].name < child.name);
            open.push_back(c);
        }
    }
    for (size_t m = 0; m < models.size(); ++m) {
        const std::string_view path = models[m];
        check(reached[m] == !isSeparator(path.back()));
        const auto found = browser.findModel(stemOf(path));
        check(found && kesto::wow::sameArchiveName(stemOf(*found), stemOf(path)));
    }
    for (uint32_t m : browser.fileMatches(std::string(search))) check(m < models.size());
}

const std::string& inputPath() {
    static const std::string path = "/tmp/qv_fuzz_browser_scan_" + std::to_string(getpid()) + ".MPQ";
    return path;
}

bool isModel(std::string_view name) {
    const size_t n = name.size();
    return n >= 3 && name[n - 3] == '.' && (name[n - 2] == 'm' || name[n - 2] == 'M') && name[n - 1] == '2';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Catalog browser;
    if (bytes.substr(0, 3) == "MPQ") {
        std::FILE* out = std::fopen(inputPath().c_str(), "wb");
        if (!out) return 0;
        const bool written = std::fwrite(data, 1, size, out) == size;
        if (std::fclose(out) != 0 || !written) return 0;
        kesto::wow::MpqChain chain;
        if (!chain.addArchive(inputPath())) return 0;
        checkList(chain.listSortedFiles({}));
        const std::vector<std::string> all = chain.listAllFiles({});
        browser.scanArchives(chain);
        checkList(browser.models);
        check(browser.models.size() <= all.size());
        checkCatalog(browser, "a");
        return 0;
    }
    std::vector<std::string_view> lists;
    size_t start = 0;
    while (lists.size() < 3) {
        const size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) break;
        lists.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    lists.push_back(bytes.substr(std::min(start, bytes.size())));
    std::vector<uint32_t> skipped;
    const FileList all = kesto::wow::mergeListFiles(lists, {}, &skipped);
    check(skipped.size() == lists.size());
    checkList(all);
    FileList models = kesto::wow::mergeListFiles(lists, isModel);
    checkList(models);
    check(models.size() <= all.size());
    browser.setModels(std::move(models));
    checkCatalog(browser, lists[0].substr(0, 2));
    // The same names in any order give the same tree.
    std::vector<std::string> names(all.begin(), all.end());
    Catalog again;
    again.buildTree(std::vector<std::string>(names.rbegin(), names.rend()));
    check(again.models.size() == all.size());
    checkCatalog(again, "");
    return 0;
}
