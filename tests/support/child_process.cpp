/*
 * Starts a helper program with its standard input and output on pipes, then lets a test write to
 * it, read its output line by line and collect its exit code. ov_test_child_start fills an
 * OvTestChild whose handles are intptr_t values, with -1 meaning "none or already closed". Read
 * lines are served from the pending buffer before the pipe is read again. The usual order is
 * start, then any mix of write and read_line, then close_input so the child sees end of file, then
 * wait, which closes both pipes and reaps the child. The child's standard error is shared with the
 * test program.
 */
#include "support/child_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

#ifdef _WIN32
// Empty input returns at once, since MultiByteToWideChar with a length of 0 fails and would give a
// size of 0 anyway.
std::wstring wide(const std::string& s)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

// Our arguments hold no quotes, so quoting each one is enough for the child's parser.
std::wstring command_line(const std::string& exe, const std::vector<std::string>& args)
{
    // The program path is quoted too, so a path with spaces stays one token: exe "C:\a b\t.exe"
    // with args {"x"} becomes "\"C:\a b\t.exe\" \"x\"".
    std::wstring line = L"\"" + wide(exe) + L"\"";
    for (const std::string& a : args) line += L" \"" + wide(a) + L"\"";
    return line;
}

// Converts a handle stored in an OvTestChild field back to a HANDLE.
HANDLE h(intptr_t v)
{
    return reinterpret_cast<HANDLE>(v);
}
#endif

// Returns the bytes read, or 0 both at end of output and on error, so callers treat either as the
// end; on POSIX an interrupted read is retried.
int read_some(OvTestChild& child, char* buf, int size)
{
#ifdef _WIN32
    DWORD got = 0;
    if (!ReadFile(h(child.from_child), buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<int>(got);
#else
    for (;;) {
        ssize_t n = ::read(static_cast<int>(child.from_child), buf, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : static_cast<int>(n);
    }
#endif
}

// Resets the field to -1 after closing, so close_input followed by wait, or a second wait, does
// not close the same handle twice.
void close_end(intptr_t& end)
{
    if (end == -1) return;
#ifdef _WIN32
    CloseHandle(h(end));
#else
    ::close(static_cast<int>(end));
#endif
    end = -1;
}

} // namespace

#ifdef _WIN32
bool ov_test_child_start(const std::string& exe, const std::vector<std::string>& args, OvTestChild& child)
{
    // The pipes are created inheritable so that the child's ends can be passed as its standard
    // handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return false;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
        CloseHandle(in_read);
        CloseHandle(in_write);
        return false;
    }
    // The parent's own ends must not be inherited: a child holding a copy of its stdin's write end
    // would never see end of file after close_input.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line(exe, args);
    // CreateProcessW may modify the command line, so it gets the string's writable buffer; handle
    // inheritance is on so the child receives in_read and out_write.
    BOOL ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child's ends are closed in the parent whether or not the start worked, so a read on
    // out_read ends once the child exits.
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!ok) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        return false;
    }
    // Only the process handle is kept, for ov_test_child_wait.
    CloseHandle(pi.hThread);
    child.process = reinterpret_cast<intptr_t>(pi.hProcess);
    child.to_child = reinterpret_cast<intptr_t>(in_write);
    child.from_child = reinterpret_cast<intptr_t>(out_read);
    return true;
}
#else
bool ov_test_child_start(const std::string& exe, const std::vector<std::string>& args, OvTestChild& child)
{
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of other spawned programs; the dup2 copies onto
    // descriptors 0 and 1 do not carry the flag, so the child still gets them.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // argv points into the strings owned by argv_text, so argv_text must live until posix_spawn
    // returns; argv[0] is the program path.
    std::vector<std::string> argv_text{exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn (not posix_spawnp) does no PATH search, so exe must be a usable path; the child
    // inherits this process's environment.
    int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    // A child that ends early must not kill the test with SIGPIPE on our next write.
    ::signal(SIGPIPE, SIG_IGN);
    // On POSIX the process field holds the pid, which ov_test_child_wait passes to waitpid.
    child.process = pid;
    child.to_child = in[1];
    child.from_child = out[0];
    return true;
}
#endif

// A line is taken from pending as soon as it holds a '\n'; otherwise up to 256 more bytes are read
// and the search repeats. Example: pending "ok\r\nnext" returns "ok" and leaves "next". Bytes
// after the last '\n' stay in pending and are not returned when the output ends.
bool ov_test_child_read_line(OvTestChild& child, std::string& line)
{
    for (;;) {
        size_t nl = child.pending.find('\n');
        if (nl != std::string::npos) {
            line = child.pending.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            child.pending.erase(0, nl + 1);
            return true;
        }
        char buf[256];
        // After ov_test_child_wait has closed the pipe, this returns false without reading.
        int n = child.from_child == -1 ? 0 : read_some(child, buf, sizeof buf);
        if (n <= 0) return false;
        child.pending.append(buf, static_cast<size_t>(n));
    }
}

bool ov_test_child_write(OvTestChild& child, const std::string& text)
{
    // After ov_test_child_close_input or ov_test_child_wait the input end is -1 and every write
    // returns false.
    if (child.to_child == -1) return false;
#ifdef _WIN32
    DWORD done = 0;
    // One WriteFile call; anything short of the whole text counts as failure.
    return WriteFile(h(child.to_child), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
           done == text.size();
#else
    // One write call; a result other than the full length, including -1, counts as failure.
    return ::write(static_cast<int>(child.to_child), text.data(), text.size()) == static_cast<ssize_t>(text.size());
#endif
}

void ov_test_child_close_input(OvTestChild& child)
{
    close_end(child.to_child);
}

// Both pipe ends are closed before waiting, so a child reading its input sees end of file instead
// of waiting for more.
int ov_test_child_wait(OvTestChild& child)
{
    close_end(child.to_child);
    close_end(child.from_child);
    if (child.process == -1) return -1;
#ifdef _WIN32
    WaitForSingleObject(h(child.process), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h(child.process), &code);
    CloseHandle(h(child.process));
    child.process = -1;
    return static_cast<int>(code);
#else
    int status = 0;
    pid_t pid = static_cast<pid_t>(child.process);
    // The field is reset before waitpid, so even a failed wait is not repeated by a later call;
    // interrupted waits are retried.
    child.process = -1;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal reports -1, like a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
