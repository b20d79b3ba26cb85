/*
 * Each severity method tests the logger's level and hands its variadic arguments to emit, which
 * joins prefix, message and newline into one string before passing it to the sink. All formatting
 * is done before the lock is taken, so threads wait for each other only while a line is delivered.
 * The sink and its mutex are function-local statics, built at first use, so logging also works
 * while other globals are still being constructed.
 */
#include "util/Logger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace tavi::util {
namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

LogSink& currentSink() {
    static LogSink sink;  // empty: the standard error stream
    return sink;
}

// Severity words are five characters wide so that messages line up. Most lines fit the stack
// buffer; a longer one is formatted again into a string of its exact size.
void emit(const Logger& log, const char* word, const char* fmt, va_list args) {
    char head[96];
    const int headLength = log.name ? std::snprintf(head, sizeof head, "[%s][%s] ", word, log.name)
                                    : std::snprintf(head, sizeof head, "[%s] ", word);
    // snprintf returns the length the full text would have had, so a prefix too long for head is
    // cut to the 95 characters stored.
    std::string line(head, size_t(headLength > 0 ? std::min<int>(headLength, int(sizeof head) - 1) : 0));
    char body[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given; the copy keeps args fresh for a second
    // pass.
    va_copy(copy, args);
    const int bodyLength = std::vsnprintf(body, sizeof body, fmt, copy);
    va_end(copy);
    if (bodyLength > 0 && size_t(bodyLength) < sizeof body) {
        line.append(body, size_t(bodyLength));
    } else if (bodyLength > 0) {
        // A 600-character message grows the line by 601, the extra one for vsnprintf's NUL, which
        // the last resize drops again.
        const size_t start = line.size();
        line.resize(start + size_t(bodyLength) + 1);
        std::vsnprintf(line.data() + start, size_t(bodyLength) + 1, fmt, args);
        line.resize(start + size_t(bodyLength));
    }
    line.push_back('\n');
    // Held while the sink runs, and not recursive: a sink that logs or calls setLogSink would
    // deadlock.
    std::lock_guard<std::mutex> guard(sinkLock());
    if (currentSink())
        currentSink()(line);
    else
        writeLogToStderr(line);
}

}  // namespace

void setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    currentSink() = std::move(sink);
}

void writeLogToStderr(std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); }

#define QV_LOGGER_METHOD(method, word, passes)       \
    void Logger::method(const char* fmt, ...) const { \
        if (!(passes)) return;                        \
        va_list args;                                 \
        va_start(args, fmt);                          \
        emit(*this, word, fmt, args);                 \
        va_end(args);                                 \
    }

QV_LOGGER_METHOD(debug, "DEBUG", level <= 0)
QV_LOGGER_METHOD(info, "INFO ", level <= 1)
QV_LOGGER_METHOD(warn, "WARN ", level <= 2)
QV_LOGGER_METHOD(error, "ERROR", true)

#undef QV_LOGGER_METHOD

}  // namespace tavi::util
