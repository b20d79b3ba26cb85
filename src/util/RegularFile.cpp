#include "util/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavi::util {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Outcome readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Outcome::failure(errno == ENOENT ? "does not exist" : "cannot be read");
    if (!S_ISREG(st.st_mode)) return Outcome::failure("is not a regular file");
    // O_NONBLOCK: what was checked above may have been replaced by a FIFO since, whose open
    // would wait for a writer; on a regular file the flag changes nothing.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return Outcome::failure("cannot be read");
    if (::fstat(file.fd, &st) != 0) return Outcome::failure("cannot be read");
    if (!S_ISREG(st.st_mode)) return Outcome::failure("is not a regular file");
    // One byte beyond the limit tells a file at the limit from a larger one without trusting
    // the size reported (the file may grow while it is read).
    std::string text(maxBytes + 1, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Outcome::failure("cannot be read");
        if (n == 0) break;
        done += size_t(n);
    }
    if (done > maxBytes) return Outcome::failure("is larger than " + std::to_string(maxBytes) + " bytes");
    text.resize(done);
    bytes = std::move(text);
    return Outcome::ok();
}

}  // namespace tavi::util
