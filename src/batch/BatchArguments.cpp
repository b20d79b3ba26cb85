/*
 * Turns the command-line words into one BatchArguments, or into a single message saying why they
 * make no sense. parseBatchArguments walks the words once, storing option values and collecting
 * the rest as positional words; checkForm then judges the combination, because options may come in
 * any order. The first error ends the parse. A repeated option overwrites its earlier value.
 */
#include "batch/BatchArguments.h"

#include <charconv>

#include "batch/TerminalText.h"

namespace kesto::batch {

const char* const BATCH_USAGE =
    "usage: quorvane-batch --game <folder> --out <folder> <job file> [--workers N] [--threads N] [--shard K/N]\n"
    "                      [--manifest FILE] [--resume FILE] [--gl egl|glfw]\n"
    "       quorvane-batch --game <folder> --list models|npcs|items [filter] [--as-jobs \"<exports>\"]\n";

namespace {

// A whole decimal number from lo to hi, nothing around it.
std::optional<int> numberIn(const std::string& s, int lo, int hi) {
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars stops at the first character that does not fit, so "4x" is caught by the end
    // check, and a number too large for int by ec. It accepts no leading blank or plus sign.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

bool parseShard(const std::string& value, BatchArguments& a, std::string& error) {
    // The count is read first because it is the upper limit for the index: "2/4" gives count 4,
    // then index 2 within 1 to 4, while "5/4" fails. Splitting at the first slash makes "1/2/3"
    // fail too, as "2/3" is no whole number. The fields are set only when both parts are valid.
    const size_t slash = value.find('/');
    const std::optional<int> count =
        slash == std::string::npos ? std::nullopt : numberIn(value.substr(slash + 1), 1, 1 << 20);
    const std::optional<int> index = count ? numberIn(value.substr(0, slash), 1, *count) : std::nullopt;
    if (!index) {
        error = "--shard takes K/N, two whole numbers with 1 <= K <= N (--shard 2/4)";
        return false;
    }
    a.shardIndex = *index;
    a.shardCount = *count;
    return true;
}

// What the words left after the options say; false with `error` when they say nothing whole.
bool checkForm(BatchArguments& a, const std::vector<std::string>& positional, std::string& error) {
    if (a.game.empty()) {
        error = "--game <folder> is required";
        return false;
    }
    // The numeric options accept nothing below 1, so a nonzero value here means the option was
    // given.
    const bool runOptions = a.workers || a.sharded() || !a.manifest.empty() || !a.resume.empty() || a.threads;
    if (a.listing) {
        if (a.list != "models" && a.list != "npcs" && a.list != "items") {
            error = "--list takes models, npcs or items";
            return false;
        }
        if (!a.out.empty() || positional.size() > 1 || runOptions) {
            error = "--list takes one filter and --as-jobs, no --out, job file or run options";
            return false;
        }
        if (!positional.empty()) a.filter = positional[0];
        return true;
    }
    // Tested through the flag rather than the text, so an empty --as-jobs value still counts as
    // given.
    if (a.asJobsGiven) {
        error = "--as-jobs goes with --list";
        return false;
    }
    if (a.out.empty() || positional.size() != 1 || positional[0].empty()) {
        error = a.out.empty() ? "--out <folder> is required" : "one job file is required";
        return false;
    }
    // --threads is absent from this test, so a worker may be given its own thread count.
    if (a.worker && (a.workers || a.sharded() || !a.manifest.empty() || !a.resume.empty())) {
        error = "--worker takes no --workers, --shard, --manifest or --resume";
        return false;
    }
    a.jobFile = positional[0];
    return true;
}

}  // namespace

// The error string should arrive empty: some branches below write their own message only if none
// is there yet.
std::optional<BatchArguments> parseBatchArguments(const std::vector<std::string>& args, std::string& error) {
    BatchArguments a;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        const auto takeValue = [&] {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // Advancing i keeps the loop from reading the value as an option of its own. The next
            // word is taken whatever it looks like, even with a leading dash.
            value = args[++i];
            return true;
        };
        const auto count = [&](int& into, int most) {
            if (!takeValue()) return false;
            const std::optional<int> n = numberIn(value, 1, most);
            if (!n) error = arg + " takes a number from 1 to " + std::to_string(most);
            // On failure the field becomes 0, but the caller never sees it because the parse
            // returns empty.
            into = n.value_or(0);
            return n.has_value();
        };
        // In the branches below, the comma expressions store the value and then yield true, so ok
        // turns false only when the value is missing or refused. An empty --game or --out passes
        // here and is caught in checkForm.
        bool ok = true;
        if (arg == "--help" || arg == "-h") a.help = true;
        else if (arg == "--game") ok = takeValue() && (a.game = value, true);
        else if (arg == "--out") ok = takeValue() && (a.out = value, true);
        else if (arg == "--threads") ok = count(a.threads, MAX_THREADS);
        else if (arg == "--workers") ok = count(a.workers, MAX_WORKERS);
        else if (arg == "--shard") ok = takeValue() && parseShard(value, a, error);
        else if (arg == "--manifest" || arg == "--resume") {
            // An empty name is refused here because checkForm reads an empty manifest or resume as
            // not given.
            ok = takeValue() && !value.empty();
            // When the value was missing altogether, takeValue has already set the message, and it
            // is kept.
            if (ok) (arg == "--manifest" ? a.manifest : a.resume) = value;
            else if (error.empty()) error = arg + " needs a file name";
        }
        else if (arg == "--list") ok = takeValue() && (a.list = value, a.listing = true);
        else if (arg == "--as-jobs") ok = takeValue() && (a.asJobs = value, a.asJobsGiven = true);
        else if (arg == "--worker") a.worker = true;
        else if (arg == "--replace") a.replace = true;
        else if (arg == "--gl") {
            ok = takeValue() && (value == "egl" || value == "glfw");
            if (ok) a.gl = value == "egl" ? GlChoice::Egl : GlChoice::Glfw;
            else if (error.empty()) error = "--gl takes egl or glfw";
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + terminalText(arg);  // a word from outside, printed on the terminal
            return std::nullopt;
        } else {
            // A lone "-" and an empty word land here as well; checkForm turns down an empty job
            // file name.
            positional.push_back(arg);
        }
        if (!ok) return std::nullopt;
    }
    // Help skips checkForm, so it works without --game, but a bad option anywhere on the line has
    // already failed by now.
    if (a.help) return a;
    if (!checkForm(a, positional, error)) return std::nullopt;
    return a;
}

}  // namespace kesto::batch
