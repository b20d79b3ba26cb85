/*
 * Writes printf-style messages to stderr, each ended by a newline, through one emit() that the
 * macro-generated methods call once their level test passes.
 */
#include "engine/Logger.h"

#include <cstdarg>
#include <cstdio>

namespace tavi::util {
namespace {

// Severity words are five characters wide so that messages line up.
void emit(const Logger& log, const char* word, const char* fmt, va_list args) {
    if (log.name)
        std::fprintf(stderr, "[%s][%s] ", word, log.name);
    else
        std::fprintf(stderr, "[%s] ", word);
    std::vfprintf(stderr, fmt, args);
    std::fputs("\n", stderr);
}

}  // namespace

// `passes` is pasted into a member function, so it reads this logger's own `level`. Testing it
// first means a suppressed message is never formatted.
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
