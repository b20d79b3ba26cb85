// Outcome: the result of an operation that can fail: ok, or a short message fit for a status
// line ("could not write the files"). The failing code logs the details once, where it knows
// them; the message only names the failure in a few words, and callers pass it on unchanged
// instead of inventing one. Plain copyable value; any thread.
#pragma once

#include <string>
#include <utility>

namespace tavi::util {

class Outcome {
public:
    Outcome() = default;  // ok
    static Outcome ok() { return Outcome(); }
    // A failure always carries words; an empty message reads "failed".
    static Outcome failure(std::string message) {
        Outcome o;
        o.failed = true;
        o.text = message.empty() ? std::string("failed") : std::move(message);
        return o;
    }

    bool isOk() const { return !failed; }
    explicit operator bool() const { return !failed; }
    // "" when ok.
    const std::string& message() const { return text; }

private:
    bool failed = false;
    std::string text;
};

}  // namespace tavi::util
