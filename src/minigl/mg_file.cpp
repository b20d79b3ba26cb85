/*
 * Reads whole files into heap buffers, replaces files through a temporary sibling, recognizes
 * temporaries left by dead processes, and splits paths. An atomic write runs begin, write and
 * commit on one record: the first failure sticks in it, and commit then deletes the temporary
 * instead of renaming it. The process id and host name that begin puts into the temporary name are
 * what the owner and abandoned checks later parse, so the format must change in both places
 * together.
 */
#include "minigl/mg_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Reads the whole file with one extra zero byte after it; null on any failure.
static unsigned char* mg__file_slurp(const char* path, size_t* out_size) {
    // The size is cleared first, so a caller sees 0 on each failure path.
    if (out_size) *out_size = 0;
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* data = nullptr;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    if (len >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        // One byte more than the file, for the terminator: 5 bytes of content allocate 6 and
        // data[5] becomes 0. An empty file therefore still gives a non-null buffer with size 0.
        data = static_cast<unsigned char*>(std::malloc((size_t)len + 1));
        // A short read, for instance because the file shrank after its length was taken, counts as
        // failure and not as a shorter result.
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
        // A result of 0 is treated as failure too, because retrying it could loop forever.
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

static char* mg__file_strdup(const std::string& s) {
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

static const char MG__TEMP_MARK[] = ".qvtmp~";

// This host's name as it goes into temporary names: '~' and '/' (and anything unprintable)
// become '_', so that the name still splits at its '~' separators.
static std::string mg__file_host_name() {
    // The last byte is never offered to gethostname, so the name stays terminated even when it is
    // cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "host");
    std::string name(host);
    for (char& c : name)
        if (c == '~' || c == '/' || (unsigned char)c < 0x21 || (unsigned char)c > 0x7E) c = '_';
    return name;
}

// Frees the copied paths and resets the record to "nothing open". It neither closes the descriptor
// nor removes the file; callers do that first, while the paths still exist.
static void mg__file_atomic_release(mg_file_atomic_t* f) {
    std::free(f->path);
    std::free(f->temp_path);
    f->path = f->temp_path = nullptr;
    f->fd = -1;
    f->failed = f->through = 0;
}

// The record is overwritten without being released, so one with a write in progress must be
// committed or aborted first. A path that does not exist yet is fine: stat fails and the temporary
// file is made.
int mg_file_atomic_begin(mg_file_atomic_t* f, const char* path) {
    if (!f) return 0;
    *f = mg_file_atomic_t{-1, 0, 0, nullptr, nullptr};
    if (!path || !*path) return 0;
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return 0;
        // A device or pipe is written through: renaming over it would replace the node itself.
        f->fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (f->fd < 0) return 0;
        f->through = 1;
        return 1;
    }
    // In the target's own folder: rename() is atomic only within one file system.
    std::string temp = std::string(path) + MG__TEMP_MARK + mg__file_host_name() + "~" + std::to_string(::getpid()) +
                       "~XXXXXX";
    // Replaces the six X characters inside temp itself, so the copy kept in temp_path has to be
    // taken after this call.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return 0;
    // mkstemp makes 0600; exports and settings are ordinary user files.
    if (::fchmod(fd, 0644) != 0 || !(f->path = mg__file_strdup(path)) || !(f->temp_path = mg__file_strdup(temp))) {
        ::close(fd);
        ::unlink(temp.c_str());
        mg__file_atomic_release(f);
        return 0;
    }
    f->fd = fd;
    return 1;
}

int mg_file_atomic_write(mg_file_atomic_t* f, const void* data, size_t size) {
    // Bad arguments also mark the record as failed, so a caller that ignores the result still
    // cannot commit incomplete content. Null data with size 0 is accepted and writes nothing.
    if (!f || f->fd < 0 || f->failed || (!data && size > 0)) {
        if (f) f->failed = 1;
        return 0;
    }
    if (!mg__file_write_all(f->fd, data, size)) f->failed = 1;
    return f->failed ? 0 : 1;
}

int mg_file_atomic_commit(mg_file_atomic_t* f, int sync) {
    if (!f || f->fd < 0) return 0;
    bool ok = !f->failed;
    // The data is flushed before the rename; otherwise a crash could leave the new name on content
    // that never reached the disk. Pipes and devices are skipped, as fsync can fail on them.
    if (ok && sync && !f->through) ok = ::fsync(f->fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure; its own
    // error fails the commit as well.
    ok = ::close(f->fd) == 0 && ok;
    f->fd = -1;
    if (!f->through) {
        if (ok) ok = ::rename(f->temp_path, f->path) == 0;
        if (!ok) ::unlink(f->temp_path);
    }
    mg__file_atomic_release(f);
    return ok ? 1 : 0;
}

void mg_file_atomic_abort(mg_file_atomic_t* f) {
    if (!f) return;
    if (f->fd >= 0) ::close(f->fd);
    if (f->temp_path) ::unlink(f->temp_path);
    mg__file_atomic_release(f);
}

int mg_file_temporary_owner(const char* name, char* host, size_t host_capacity, long* pid) {
    if (!name) return 0;
    const char* mark = std::strstr(name, MG__TEMP_MARK);
    if (!mark || mark == name) return 0;
    // sizeof counts the terminating zero, so subtracting 1 lands on the first host character. In
    // "a.txt.qvtmp~box~123~AbCdEf" the host is "box", the pid 123, and six characters remain.
    const char* hostBegin = mark + sizeof MG__TEMP_MARK - 1;
    const char* hostEnd = std::strchr(hostBegin, '~');
    if (!hostEnd || hostEnd == hostBegin) return 0;
    const char* pidEnd = std::strchr(hostEnd + 1, '~');
    if (!pidEnd || pidEnd == hostEnd + 1 || std::strlen(pidEnd + 1) != 6) return 0;
    long value = 0;
    for (const char* c = hostEnd + 1; c < pidEnd; ++c) {
        // The limit is tested before multiplying, so the largest accepted value is 1000000009,
        // which fits even a 32-bit long.
        if (*c < '0' || *c > '9' || value > 100000000L) return 0;
        value = value * 10 + (*c - '0');
    }
    if (host && host_capacity > 0) {
        const size_t n = std::min((size_t)(hostEnd - hostBegin), host_capacity - 1);
        std::memcpy(host, hostBegin, n);
        host[n] = '\0';
    }
    if (pid) *pid = value;
    return 1;
}

// A zombie has ended and writes no more; it only waits for its parent to collect it (an orphan
// whose new parent, the init of a container, may never do so).
static int mg__file_zombie(long pid) {
    char path[64], stat[512];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) return 0;
    stat[n] = '\0';
    // Searching from the end finds the real closing bracket: in "12 (a) b) Z 1" the state is Z
    // even though the command contains ')'.
    const char* end = std::strrchr(stat, ')');  // "pid (command) state ...": the command may hold anything
    return end && end[1] == ' ' && end[2] == 'Z';
}

int mg_file_temporary_abandoned(const char* name) {
    char host[256];
    long pid = 0;
    if (!mg_file_temporary_owner(name, host, sizeof host, &pid)) return 0;
    // pid 0 would ask about our own process group; no writer has it.
    if (pid <= 0 || pid > INT_MAX || pid == (long)::getpid() || mg__file_host_name() != host) return 0;
    // Signal 0 delivers nothing and only tests whether the process exists. Any error other than
    // ESRCH counts as alive, so a file is never called abandoned on doubt.
    if (::kill((pid_t)pid, 0) != 0) return errno == ESRCH ? 1 : 0;  // EPERM: alive, another user's
    return mg__file_zombie(pid);
}

int mg_file_write_atomic(const char* path, const void* data, size_t size) {
    if (!data && size > 0) return 0;
    mg_file_atomic_t f;
    if (!mg_file_atomic_begin(&f, path)) return 0;
    // The result can be ignored: a failure is remembered in the record, and commit has to run
    // anyway to close and clean up.
    mg_file_atomic_write(&f, data, size);
    return mg_file_atomic_commit(&f, 1);
}

// Tests by opening for reading, so a file the process may not read counts as absent.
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
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension. The result
    // points into path, so it lives only as long as path does.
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
    // A separator in first place would leave an empty text, so the root is returned instead. "/a"
    // gives "/", "a/b" gives "a", and "a" keeps the "." set above.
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
