/*
 * Runs a program as a child process in a temporary directory and collects its output and exit
 * status for the whole-run tests. The caller fills a directory, starts a program in it, queues
 * input with send, may wait for some text, and calls finish to close the input and reap the child.
 * Bytes move only inside pump, which waitfor and finish share: it writes queued input and reads
 * both output streams in one poll loop, so neither side blocks on a full pipe. The run helpers at
 * the end do this sequence in one call.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zandel::e2e {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Takes the descriptor by reference and leaves it at -1, so closing it again does nothing and pump
// can tell from the sign whether a stream is still open.
void closefd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RunDirectory::RunDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zandel-run-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) fail("mkdtemp");
    path_ = buffer.data();
}

RunDirectory::~RunDirectory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void RunDirectory::writefile(const std::string& name, const std::string& content) const {
    std::ofstream file(path_ / name, std::ios::binary);
    file << content;
    if (!file) throw std::runtime_error("cannot write " + name);
}

void RunDirectory::copyfile(const std::filesystem::path& source, const std::string& name) const {
    std::filesystem::copy_file(source, path_ / name, std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> RunDirectory::files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting makes the list the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

bool RunDirectory::contains(const std::string& name) const {
    return std::filesystem::is_regular_file(path_ / name);
}

std::string RunDirectory::readfile(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

namespace {

// The file that runs for program: itself when it names a path, otherwise the first executable of
// that name on PATH; empty when there is none.
std::string findprogram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // The bound is <= so that an empty entry after a trailing colon is still tried: for "/bin:"
    // from becomes 5, equal to the size, and the candidate is "./" plus the program. An empty
    // entry means the current directory.
    for (std::size_t from = 0; from <= dirs.size();) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string candidate = (to > from ? dirs.substr(from, to - from) : ".") + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return std::string();
}

}  // namespace

RunningProgram::RunningProgram(const RunDirectory& dir, const std::vector<std::string>& args)
    : RunningProgram(dir, ZANDEL_BINARY, "zandel", args) {}

RunningProgram::RunningProgram(const RunDirectory& dir, const std::string& binary, const std::string& argv0,
                               const std::vector<std::string>& args) {
    // A program that stops reading must not kill the test with SIGPIPE; the write just fails.
    ::signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is prepared before fork: it only calls async-signal-safe functions.
    const std::string workdir = dir.path().string();
    std::vector<std::string> words{argv0};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer into words, which must not change from here until execv.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int inpipe[2], outpipe[2], errpipe[2];
    // Close-on-exec drops the original pipe ends in the new program, while the dup2 copies on 0, 1
    // and 2 stay open. Otherwise the child would hold the write end of its own input and never see
    // it end.
    if (::pipe2(inpipe, O_CLOEXEC) != 0 || ::pipe2(outpipe, O_CLOEXEC) != 0 || ::pipe2(errpipe, O_CLOEXEC) != 0)
        fail("pipe2");

    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        if (::chdir(workdir.c_str()) != 0 || ::dup2(inpipe[0], 0) < 0 || ::dup2(outpipe[1], 1) < 0 ||
            ::dup2(errpipe[1], 2) < 0)
            ::_exit(127);
        // The stopping signals end the program as they do in a terminal, whatever the test inherited.
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }

    // The parent must give up the child's ends, or reading the output would never reach end of
    // file. Input is non-blocking so that a large text cannot stall the loop while the child waits
    // for its output to be read.
    towrite_ = inpipe[1];
    fromout_ = outpipe[0];
    fromerr_ = errpipe[0];
    ::close(inpipe[0]);
    ::close(outpipe[1]);
    ::close(errpipe[1]);
    ::fcntl(towrite_, F_SETFL, ::fcntl(towrite_, F_GETFL) | O_NONBLOCK);
}

RunningProgram::~RunningProgram() {
    // A run left unfinished, for example after a failed assertion, is signalled and reaped here,
    // so no child outlives its object unreaped.
    if (!reaped_) {
        kill();
        finish(60);
    }
}

// Only queues the text; it is written during the next waitfor or finish.
void RunningProgram::send(const std::string& text) { pending_ += text; }

bool RunningProgram::pump(std::chrono::steady_clock::time_point deadline, const std::string& awaited) {
    // Searches all output since the start, so text printed before the call counts too. An empty
    // awaited text never matches, and pump then runs until both outputs close or the deadline
    // passes.
    const auto arrived = [&] { return !awaited.empty() && result_.out.find(awaited) != std::string::npos; };
    char buffer[65536];
    while (fromout_ >= 0 || fromerr_ >= 0) {
        if (arrived()) return true;
        // Closing after the text signals the end of input.
        if (inputclosing_ && written_ == pending_.size()) closefd(towrite_);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[3];
        int nfds = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[nfds++] = pollfd{fd, events, 0};
        };
        watch(fromout_, POLLIN);
        watch(fromerr_, POLLIN);
        if (written_ < pending_.size()) watch(towrite_, POLLOUT);
        // Each wait is capped at one second: with 2500 ms left it polls for 1000 and then checks
        // the deadline again.
        const int ready = ::poll(fds, nfds, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) fail("poll");
        if (ready <= 0) continue;

        for (int i = 0; i < nfds; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == towrite_) {
                const ssize_t n = ::write(towrite_, pending_.data() + written_, pending_.size() - written_);
                if (n > 0) written_ += static_cast<std::size_t>(n);
                // A program that closed its end takes nothing more; the rest of the text is dropped.
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    closefd(towrite_);
                    written_ = pending_.size();
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == fromout_ ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                closefd(fds[i].fd == fromout_ ? fromout_ : fromerr_);
            }
        }
    }
    return arrived();
}

bool RunningProgram::waitfor(const std::string& text, int timelimitseconds) {
    return pump(std::chrono::steady_clock::now() + std::chrono::seconds(timelimitseconds), text);
}

void RunningProgram::kill(int signal) {
    // Once reaped, the process id may belong to another process, so no signal is sent.
    if (!reaped_) ::kill(pid_, signal);
}

RunResult RunningProgram::finish(int timelimitseconds) {
    // A later call returns the stored result without waiting again.
    if (reaped_) return result_;
    inputclosing_ = true;
    pump(std::chrono::steady_clock::now() + std::chrono::seconds(timelimitseconds), std::string());
    // An output still open after pump means the time limit ran out before the streams ended.
    if (fromout_ >= 0 || fromerr_ >= 0) {
        result_.timedout = true;
        ::kill(pid_, SIGKILL);
    }
    closefd(towrite_);
    closefd(fromout_);
    closefd(fromerr_);

    int waitstatus = 0;
    while (::waitpid(pid_, &waitstatus, 0) < 0)
        if (errno != EINTR) fail("waitpid");
    reaped_ = true;
    // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
    if (WIFEXITED(waitstatus)) result_.status = WEXITSTATUS(waitstatus);
    else if (WIFSIGNALED(waitstatus)) result_.status = 128 + WTERMSIG(waitstatus);
    return result_;
}

RunResult runzandel(const RunDirectory& dir, const std::vector<std::string>& args, const std::string& input,
                    int timelimitseconds) {
    RunningProgram run(dir, args);
    run.send(input);
    return run.finish(timelimitseconds);
}

RunResult runprogram(const RunDirectory& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, int timelimitseconds) {
    const std::string binary = findprogram(program);
    if (binary.empty()) {
        RunResult missing;
        // The same status the child gives when execv fails, so callers handle both alike.
        missing.status = 127;
        missing.err = program + ": not found on PATH\n";
        return missing;
    }
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // name; "/usr/bin/python3" becomes "python3".
    const std::string argv0 = program.substr(program.find_last_of('/') + 1);
    RunningProgram run(dir, binary, argv0, args);
    run.send(input);
    return run.finish(timelimitseconds);
}

}  // namespace zandel::e2e
