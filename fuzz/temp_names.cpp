// File names of any content, as an output folder may hold them: reading a temporary file's
// writer back never reads past the name, gives a host without the '~' separator that fits the
// buffer and a pid that fits. A name made by mg_file_atomic_begin's pattern from a file name
// (one that is not empty and holds no ".qvtmp~" of its own) reads back as its writer.
#include <cstdint>
#include <cstring>
#include <string>

#include "minigl/mg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);  // up to its first NUL as a C string
    char host[16];
    long pid = -1;
    if (mg_file_temporary_owner(name.c_str(), host, sizeof host, &pid)) {
        if (std::strlen(host) >= sizeof host || std::strchr(host, '~') || pid < 0) __builtin_trap();
    }
    mg_file_temporary_abandoned(name.c_str());  // asks with signal 0 only

    const std::string file = name.substr(0, name.find('\0'));
    if (file.empty() || file.find(".qvtmp~") != std::string::npos) return 0;
    const std::string made = file + ".qvtmp~h~" + std::to_string(size) + "~abcdef";
    if (!mg_file_temporary_owner(made.c_str(), host, sizeof host, &pid) || std::strcmp(host, "h") != 0 ||
        pid != long(size))
        __builtin_trap();
    return 0;
}
