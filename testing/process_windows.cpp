/*
 * Starts a Windows program, feeds it input and collects its output and exit code. Each run goes
 * one way: pipes and extra files become a handle list, which is packed together with the arguments
 * and environment into the forms CreateProcessA takes; then threads move the bytes while the child
 * runs. The test process must let go of its copies of the child's handles right after the start,
 * since a pipe ends for its reader only when every write handle is closed. Failures before the
 * child runs are thrown as std::runtime_error.
 */
#include "testing/process.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace testing_util {

namespace {

// The error number is read here, so nothing that may change it can stand between the failing call
// and this one.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + ": error " + std::to_string(GetLastError()));
}

// A handle the child inherits; the test process closes its copy once the child runs.
struct inherited {
    // Null means nothing to close. Whoever closes the handle by hand must set this back to null,
    // or the destructor closes it a second time.
    HANDLE h = nullptr;
    ~inherited() {
        if (h) CloseHandle(h);
    }
};

// A pipe whose parent end stays with the test process only.
void make_pipe(HANDLE& parent_end, inherited& child_end, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r, w;
    check(CreatePipe(&r, &w, &sa, 0), "CreatePipe");
    parent_end = child_reads ? w : r;
    child_end.h = child_reads ? r : w;
    // Both ends were created inheritable. If the child also got the write end of its own input, it
    // would never see that input end.
    check(SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0), "SetHandleInformation");
}

// Every argument quoted, with its quotes and the backslashes before them escaped: the C run
// time's split gives each back unchanged.
std::string command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i) line += ' ';
        line += '"';
        // The program name is quoted without escapes: the C run time takes backslashes in it
        // literally, and a Windows path cannot hold a quote.
        if (i == 0) {
            line += argv[0];
        } else {
            std::size_t backslashes = 0;
            for (char c : argv[i]) {
                if (c == '\\') {
                    ++backslashes;
                    continue;
                }
                // Backslashes are special only before a quote: a\b stays as it is, while a\"b gets
                // 2 * 1 + 1 = 3 backslashes before its quote.
                line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
                backslashes = 0;
                line += c;
            }
            // The closing quote comes next, so trailing backslashes are doubled to keep them from
            // escaping it.
            line.append(2 * backslashes, '\\');
        }
        line += '"';
    }
    return line;
}

// A=1 and B=2 become A=1, zero, B=2, zero, zero. An empty map still needs two zeros.
std::string environment_block(const std::map<std::string, std::string>& env) {
    std::string block;
    for (const auto& [k, v] : env) {
        block += k + "=" + v;
        block += '\0';
    }
    block += '\0';
    if (env.empty()) block += '\0';
    return block;
}

// The C run time's handle table (lpReserved2): the child's C run time opens handle n on
// handles[n].
std::string handle_table(const std::vector<HANDLE>& handles) {
    constexpr unsigned char open = 0x01, pipe = 0x08, text = 0x80;
    int count = static_cast<int>(handles.size());
    // The layout is the count, one flag byte per handle, then the handles: with 8-byte handles,
    // three take 4 + 3 + 24 = 31 bytes. The handles are unaligned, hence memcpy.
    std::string table(sizeof count + handles.size() * (1 + sizeof(HANDLE)), '\0');
    std::memcpy(table.data(), &count, sizeof count);
    for (std::size_t fd = 0; fd < handles.size(); ++fd) {
        // A null entry gets no open flag, so the child finds that descriptor closed.
        HANDLE h = handles[fd] ? handles[fd] : INVALID_HANDLE_VALUE;
        unsigned char flags = 0;
        if (handles[fd]) flags = open | text | (GetFileType(h) == FILE_TYPE_PIPE ? pipe : 0);
        table[sizeof count + fd] = static_cast<char>(flags);
        std::memcpy(table.data() + sizeof count + handles.size() + fd * sizeof(HANDLE), &h,
                    sizeof h);
    }
    return table;
}

void read_all(HANDLE from, std::string& into) {
    char buf[4096];
    DWORD got;
    // ReadFile fails once the last writer has closed the pipe, which is the normal end here.
    while (ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0)
        into.append(buf, got);
}

} // namespace

run_result run(const std::vector<std::string>& argv, const run_options& options) {
    if (options.file_size_limit || !options.ignored_signals.empty() || options.signal_at)
        throw std::runtime_error("Windows has no file size limits and no signals");
    if (options.stderr_on_terminal)
        throw std::runtime_error("no terminal to give: wine without a display has no console");
    if (options.no_arguments)
        throw std::runtime_error("a Windows program always has its name as its first argument");
    HANDLE to_child, from_out, from_err;
    inherited child_in, child_out, child_err;
    make_pipe(to_child, child_in, true);
    make_pipe(from_out, child_out, false);
    make_pipe(from_err, child_err, false);
    if (options.stdout_unread) {
        // Closed before the child exists: every write to the pipe fails.
        CloseHandle(from_out);
        from_out = nullptr;
    }

    std::vector<HANDLE> handles{child_in.h, child_out.h, child_err.h};
    // Sized in advance: a growing vector would copy its elements and destroy the old ones, closing
    // handles still in use.
    std::vector<inherited> extra(options.extra_files.size());
    std::size_t next = 0;
    for (const auto& [fd, path] : options.extra_files) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        check(f != INVALID_HANDLE_VALUE, "CreateFile");
        extra[next++].h = f;
        // Descriptor 5 grows the list from 3 entries to 6, leaving 3 and 4 null and so closed.
        if (handles.size() <= static_cast<std::size_t>(fd)) handles.resize(fd + 1, nullptr);
        handles[fd] = f;
    }
    // Done after the extra files, so closing a descriptor wins over a file given for it.
    if (options.close_stdin) handles[0] = nullptr;
    if (options.close_stdout) handles[1] = nullptr;
    if (options.close_stderr) handles[2] = nullptr;

    std::string table = handle_table(handles);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handles[0];
    si.hStdOutput = handles[1];
    si.hStdError = handles[2];
    si.cbReserved2 = static_cast<WORD>(table.size());
    si.lpReserved2 = reinterpret_cast<BYTE*>(table.data());

    std::string line = command_line(argv);
    std::string env = environment_block(options.env);
    PROCESS_INFORMATION pi{};
    BOOL started =
        CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, env.data(),
                       options.cwd.empty() ? nullptr : options.cwd.c_str(), &si, &pi);
    // Saved because the CloseHandle calls below may change the error number.
    DWORD start_error = GetLastError();
    // The child holds its own copies now; the pipes end when it does.
    CloseHandle(child_in.h);
    CloseHandle(child_out.h);
    CloseHandle(child_err.h);
    child_in.h = child_out.h = child_err.h = nullptr;
    extra.clear();
    if (!started) {
        CloseHandle(to_child);
        if (from_out) CloseHandle(from_out);
        CloseHandle(from_err);
        SetLastError(start_error);
        check(false, ("CreateProcess " + argv[0]).c_str());
    }
    CloseHandle(pi.hThread);

    run_result result;
    // Input is written on its own thread: a child that fills an output pipe before reading its
    // input would otherwise block both sides.
    std::thread feeder([&] {
        std::size_t written = 0;
        while (written < options.stdin_bytes.size()) {
            DWORD put;
            if (!WriteFile(to_child, options.stdin_bytes.data() + written,
                           static_cast<DWORD>(options.stdin_bytes.size() - written), &put, nullptr))
                break;
            written += put;
        }
        // Closing the write end is what gives the child its end of input.
        CloseHandle(to_child);
    });
    std::thread err_reader([&] { read_all(from_err, result.err); });
    if (from_out) read_all(from_out, result.out);
    err_reader.join();
    feeder.join();
    if (from_out) CloseHandle(from_out);
    CloseHandle(from_err);
    // A child can close its output and run on, so the exit code is asked for only after this wait.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    result.status = static_cast<int>(code);
    return result;
}

// A path without a drive gets that of the running test program: /build/tool becomes Z:/build/tool
// if the program was loaded from Z:.
std::string build_path(const std::string& path) {
    std::filesystem::path p(path);
    if (p.has_root_name()) return path;
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    return std::filesystem::path(std::string(self, n)).root_name().string() + path;
}

} // namespace testing_util
