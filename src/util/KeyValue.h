// KeyValue: the "key = value" line grammar shared by the settings file, saved characters and
// camera files. Pure function over text; any thread.
#pragma once

#include <functional>
#include <string>

namespace tavi::util {

// Calls fn(key, value) for every "key = value" line of text. Lines are separated by "\n" and
// lose the "\r" of a CRLF line end (and blanks before it); empty lines, lines whose first
// character is '#' and lines without '=' are skipped; key and value are split at the first '='
// and trimmed of spaces (only spaces) at both ends.
void forEachKeyValue(const std::string& text, const std::function<void(const std::string&, const std::string&)>& fn);

}  // namespace tavi::util
