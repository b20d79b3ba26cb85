#include "minigl/mg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads the whole file with one extra zero byte after it; null on any failure.
static unsigned char* mg__file_slurp(const char* path, size_t* out_size) {
    if (out_size) *out_size = 0;
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* data = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    if (len >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        data = static_cast<unsigned char*>(std::malloc((size_t)len + 1));
        if (data && std::fread(data, 1, (size_t)len, f) != (size_t)len) {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (!data) return nullptr;
    data[len] = 0;
    if (out_size) *out_size = (size_t)len;
    return data;
}

char* mg_file_read(const char* path, size_t* out_size) {
    return reinterpret_cast<char*>(mg__file_slurp(path, out_size));
}

unsigned char* mg_file_read_binary(const char* path, size_t* out_size) { return mg__file_slurp(path, out_size); }

// Every byte to fd, retrying short writes and interrupted calls.
static bool mg__file_write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

int mg_file_write_atomic(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) return 0;
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or pipe is written through: renaming over it would replace the node itself.
        if (S_ISDIR(st.st_mode)) return 0;
        int fd = ::open(path, O_WRONLY | O_TRUNC);
        if (fd < 0) return 0;
        bool ok = mg__file_write_all(fd, data, size);
        ok = ::close(fd) == 0 && ok;
        return ok ? 1 : 0;
    }
    // mkstemp in the target's own folder: rename() is atomic only within one file system.
    std::string tmp = std::string(path) + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return 0;
    bool ok = mg__file_write_all(fd, data, size) && ::fsync(fd) == 0;
    ok = ::fchmod(fd, 0644) == 0 && ok;  // mkstemp makes 0600; exports are ordinary user files
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok ? 1 : 0;
}

int mg_file_exists(const char* path) {
    if (!path) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

long long mg_file_size(const char* path) {
    if (!path) return -1;
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    std::fclose(f);
    return len;
}

static const char* mg__last_separator(const char* path) {
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    return a > b ? a : b;  // null compares lowest
}

const char* mg_file_ext(const char* path) {
    if (!path) return "";
    const char* dot = std::strrchr(path, '.');
    const char* sep = mg__last_separator(path);
    if (!dot || (sep && dot < sep)) return "";
    return dot + 1;
}

const char* mg_file_name(const char* path) {
    if (!path) return "";
    const char* sep = mg__last_separator(path);
    return sep ? sep + 1 : path;
}

char* mg_file_dir(const char* path, char* buffer, size_t capacity) {
    if (!buffer || capacity < 1) return nullptr;
    buffer[0] = 0;
    if (!path) return buffer;
    const char* sep = mg__last_separator(path);
    const char* src = ".";
    size_t len = 1;
    if (sep == path) {
        src = "/";
    } else if (sep) {
        src = path;
        len = (size_t)(sep - path);
    }
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(buffer, src, len);
    buffer[len] = 0;
    return buffer;
}
