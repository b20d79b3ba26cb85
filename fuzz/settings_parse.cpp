// Settings text of any content: parsing never fails, the scale stays in range, and what is
// written back parses to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::app::Settings s;
    s.parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!(s.uiScale >= kesto::app::Settings::MIN_UI_SCALE && s.uiScale <= kesto::app::Settings::MAX_UI_SCALE))
        std::abort();
    kesto::app::Settings back;
    back.parse(s.serialize());
    // A value with a line break cannot round-trip; everything else must.
    if (s.exportDir.find('\n') == std::string::npos && s.exportDir.find('\r') == std::string::npos &&
        back.exportDir != s.exportDir && !(s.exportDir.empty() && back.exportDir.empty()))
        std::abort();
    return 0;
}
