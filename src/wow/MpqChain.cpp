#include "wow/MpqChain.h"

#include <StormLib.h>

#include <unordered_set>

#include "engine/Logger.h"

namespace kesto::wow {

namespace {

const tavi::util::Logger s_log{"MpqArchive", 0};

constexpr DWORD OPEN_READ_ONLY = 0x100;  // StormLib's STREAM_FLAG_READ_ONLY
constexpr DWORD INVALID_SIZE = 0xFFFFFFFF;

}  // namespace

std::vector<std::string> splitListFile(std::string_view bytes, const FileFilter& filter) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) {
            std::string name(line);
            if (!filter || filter(name)) names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

MpqArchive::MpqArchive(void* h, std::string p) : handle(h), path(std::move(p)) {}

std::optional<MpqArchive> MpqArchive::open(const std::string& path) {
    HANDLE h = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, OPEN_READ_ONLY, &h)) {
        s_log.error("Failed to open MPQ: %s (error %u)", path.c_str(), static_cast<unsigned>(GetLastError()));
        return std::nullopt;
    }
    s_log.info("Opened MPQ: %s", path.c_str());
    return MpqArchive(h, path);
}

MpqArchive::MpqArchive(MpqArchive&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
    other.handle = nullptr;
    other.path.clear();
}

MpqArchive& MpqArchive::operator=(MpqArchive&& other) noexcept {
    if (this == &other) return *this;
    void* old = handle;
    handle = other.handle;
    other.handle = nullptr;
    if (old) SFileCloseArchive(old);
    path = std::move(other.path);
    other.path.clear();
    return *this;
}

MpqArchive::~MpqArchive() {
    if (handle) SFileCloseArchive(handle);
}

std::optional<std::vector<uint8_t>> MpqArchive::readFile(const std::string& name) const {
    if (!handle) return std::nullopt;
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(handle, name.c_str(), 0, &file)) return std::nullopt;
    const DWORD size = SFileGetFileSize(file, nullptr);
    if (size == 0 || size == INVALID_SIZE) {
        SFileCloseFile(file);
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(size, 0);
    DWORD got = 0;
    const bool ok = SFileReadFile(file, buffer.data(), size, &got, nullptr);
    SFileCloseFile(file);
    if (!ok || got != size) {
        s_log.warn("Incomplete read for %s: got %u of %u bytes", name.c_str(), static_cast<unsigned>(got),
                   static_cast<unsigned>(size));
        return std::nullopt;
    }
    return buffer;
}

bool MpqArchive::hasFile(const std::string& name) const {
    if (!handle) return false;
    HANDLE file = nullptr;
    if (!SFileOpenFileEx(handle, name.c_str(), 0, &file)) return false;
    SFileCloseFile(file);
    return true;
}

std::vector<std::string> MpqArchive::listFiles(const FileFilter& filter) const {
    std::optional<std::vector<uint8_t>> bytes = readFile("(listfile)");
    if (!bytes) return {};
    return splitListFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), filter);
}

bool MpqChain::addArchive(const std::string& path) {
    std::optional<MpqArchive> archive = MpqArchive::open(path);
    if (!archive) return false;
    archives.push_back(std::move(*archive));
    return true;
}

bool MpqChain::fileExists(const std::string& name) const {
    for (auto it = archives.rbegin(); it != archives.rend(); ++it)
        if (it->hasFile(name)) return true;
    return false;
}

std::optional<std::vector<uint8_t>> MpqChain::readFile(const std::string& name) const {
    for (auto it = archives.rbegin(); it != archives.rend(); ++it)
        if (auto bytes = it->readFile(name)) return bytes;
    return std::nullopt;
}

std::vector<std::string> MpqChain::listAllFiles(const FileFilter& filter) const {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const MpqArchive& archive : archives) {
        for (std::string& name : archive.listFiles(filter)) {
            if (seen.insert(name).second) result.push_back(std::move(name));
        }
    }
    return result;
}

}  // namespace kesto::wow
