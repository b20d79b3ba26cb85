/*
 * Shows file and folder pickers by running zenity or kdialog as a child process and reading the
 * chosen path from its standard output. The three public dialog functions go through runDialog(),
 * which looks for a picker, builds its arguments, runs it and cuts the answer down to one path. A
 * call blocks its thread until the picker exits. Cancelling, a missing picker and a failed start
 * all come back as an empty optional; no state is kept between calls.
 */
#include "ui/NativeDialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "util/HelperProgram.h"
#include "util/Logger.h"

// Handed to posix_spawn() so that the picker inherits our environment, where it finds its display
// and session settings. POSIX leaves this declaration to the program.
extern char** environ;

namespace tavi::util {

namespace {

const Logger s_log{"NativeDialogs", 0};

// A path is at most a few KiB; anything far beyond that is not a picker answer.
constexpr size_t MAX_PICKER_OUTPUT = 1 << 20;

// Splits at semicolons, trims spaces and drops empty parts: "*.png; *.jpg;" gives "*.png" and
// "*.jpg". The loop also runs with pos equal to the size, where substr() is still valid and yields
// an empty part.
std::vector<std::string> splitPatterns(const std::string& pattern) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= pattern.size()) {
        size_t semi = pattern.find(';', pos);
        if (semi == std::string::npos) semi = pattern.size();
        std::string p = pattern.substr(pos, semi - pos);
        size_t b = p.find_first_not_of(' '), e = p.find_last_not_of(' ');
        if (b != std::string::npos) out.push_back(p.substr(b, e - b + 1));
        pos = semi + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
}

std::optional<std::string> runDialog(PickerMode mode, const std::string& title, const std::vector<FileFilter>& filters,
                                     const std::string& initialDir) {
    Picker picker = findPicker();
    if (picker.kind == PickerKind::None) {
        s_log.warn("No file picker (zenity or kdialog) found on PATH");
        return std::nullopt;
    }
    auto out = runPicker(picker.path, pickerArguments(picker.kind, mode, title, filters, initialDir));
    if (!out) return std::nullopt;
    // The answer is one line; both pickers end it with a newline.
    std::string path = *out;
    size_t nl = path.find('\n');
    if (nl != std::string::npos) path.resize(nl);
    if (!path.empty() && path.back() == '\r') path.pop_back();
    // A picker that succeeds but prints nothing counts as no choice, so a returned path is never
    // empty.
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

// zenity wins when both are installed. The kind travels with the path because the two programs
// take different arguments.
Picker findPicker() {
    if (std::string z = findOnPath("zenity"); !z.empty()) return {PickerKind::Zenity, z};
    if (std::string k = findOnPath("kdialog"); !k.empty()) return {PickerKind::Kdialog, k};
    return {};
}

// Builds the whole argument vector, program name first. No shell is involved, so spaces and quotes
// in titles or paths need no escaping. A filter "Images" with "*.png;*.jpg" becomes
// "--file-filter=Images | *.png *.jpg" for zenity and "*.png *.jpg|Images" for kdialog.
std::vector<std::string> pickerArguments(PickerKind kind, PickerMode mode, const std::string& title,
                                         const std::vector<FileFilter>& filters, const std::string& initialDir) {
    std::vector<std::string> args;
    bool folder = mode == PickerMode::OpenFolder;
    if (kind == PickerKind::Zenity) {
        args = {"zenity", "--file-selection", "--title=" + title};
        if (mode == PickerMode::SaveFile) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (folder) args.push_back("--directory");
        // A trailing slash makes zenity open inside the folder instead of selecting it.
        if (!initialDir.empty())
            args.push_back("--filename=" + initialDir + (initialDir.back() == '/' ? "" : "/"));
        if (!folder) {
            for (const auto& f : filters) args.push_back("--file-filter=" + f.name + " | " + joined(splitPatterns(f.pattern), " "));
            args.push_back("--file-filter=All Files | *");
        }
    } else if (kind == PickerKind::Kdialog) {
        args = {"kdialog", "--title", title};
        args.push_back(mode == PickerMode::OpenFile   ? "--getopenfilename"
                       : mode == PickerMode::SaveFile ? "--getsavefilename"
                                                      : "--getexistingdirectory");
        // The start folder is positional and must precede the filter.
        args.push_back(initialDir.empty() ? "." : initialDir);
        // The start folder above is filled with "." when none was given; otherwise kdialog would
        // take this filter list for the start folder.
        if (!folder) {
            // KDE's filter list: one "patterns|description" entry per line.
            std::string list;
            for (const auto& f : filters) list += joined(splitPatterns(f.pattern), " ") + "|" + f.name + "\n";
            list += "*|All Files";
            args.push_back(list);
        }
    }
    return args;
}

// Returns everything the program printed if it exited with code 0, else nullopt. argv must already
// include the program name as its first entry.
std::optional<std::string> runPicker(const std::string& executable, const std::vector<std::string>& argv) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; a stray copy of
    // the write end would hold off end of file. The duplicate made for the child's standard output
    // does not carry the flag and survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        s_log.error("Cannot create a pipe for the file picker");
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Toolkit warnings of the picker would only clutter our log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The pointers refer to the strings in argv, which outlive the spawn call. The list must end
    // with a null pointer.
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, cargv.data(), environ);
    // The parent's write end is closed right after this, before the read loop: while it stayed
    // open, read() would wait forever instead of reporting end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        s_log.error("Cannot start the file picker %s", executable.c_str());
        return std::nullopt;
    }

    std::string out;
    bool tooLong = false;
    char buf[4096];
    // Reads to the end before waiting for the child, which could otherwise block on a full pipe.
    // Past the limit it goes on reading but stops storing: with 1,048,000 bytes held, a further
    // 4,096 would exceed 1,048,576, so they are dropped and the answer is marked too long.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (out.size() + (size_t)n > MAX_PICKER_OUTPUT) tooLong = true;
        if (!tooLong) out.append(buf, (size_t)n);
    }
    ::close(pipeFds[0]);

    // Collects the child so that it does not remain as a zombie; a wait interrupted by a signal is
    // repeated.
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    // The exit code has meaning only after a normal exit, so WIFEXITED is tested first; a picker
    // killed by a signal counts as cancelled.
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;  // cancelled or failed
    if (tooLong) {
        s_log.warn("File picker answer too long; ignored");
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> openFileDialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& initialDir) {
    return runDialog(PickerMode::OpenFile, title, filters, initialDir);
}

// The path comes back as the picker gave it; no extension is added from the chosen filter.
std::optional<std::string> saveFileDialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& initialDir) {
    return runDialog(PickerMode::SaveFile, title, filters, initialDir);
}

std::optional<std::string> openFolderDialog(const std::string& title, const std::string& initialDir) {
    return runDialog(PickerMode::OpenFolder, title, {}, initialDir);
}

}  // namespace tavi::util
