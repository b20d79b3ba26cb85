// Logger: one tiny value per class or module that prints printf-style lines, such as
// "[WARN ][MpqArchive] message". There is no global logger object; what is global is where the
// finished lines go, the sink: the standard error stream unless the program sets another (the
// viewer adds its log file). Owns nothing.
//
// Threading: any thread may log. Each line is formatted on the caller's stack and handed to
// the sink whole, under one lock, so lines from several threads never interleave; the sink is
// called on the logging thread. setLogSink is for start-up and shutdown, not while other
// threads log.
#pragma once

#include <functional>
#include <string_view>

namespace tavi::util {

struct Logger {
    const char* name;  // printed in every line; null prints the severity alone
    int level;         // 0 debug and above, 1 info, 2 warnings, 3+ errors only

    void debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
};

// Receives every finished line, "\n" included, one call per line in the order they were made.
using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty one restores the default (writeLogToStderr).
void setLogSink(LogSink sink);
// The default sink: the line on the standard error stream, unbuffered.
void writeLogToStderr(std::string_view line);

}  // namespace tavi::util
