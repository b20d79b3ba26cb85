// Logger: one tiny value per class or module that prints printf-style lines on stderr.
// Lines look like "[WARN ][MpqArchive] message"; there is no global logger and no log file.
// Owns nothing. Not synchronised: the program logs from its one thread only.
#pragma once

namespace tavi::util {

struct Logger {
    const char* name;  // printed in every line; null prints the severity alone
    int level;         // 0 debug and above, 1 info, 2 warnings, 3+ errors only

    void debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
};

}  // namespace tavi::util
