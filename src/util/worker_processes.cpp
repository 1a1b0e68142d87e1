/*
 * Runs count work items in forked processes, at most inflight at once, and returns their result
 * strings in item order, whatever order they end in. Each worker writes an eight-byte length and
 * then its result into its own pipe. The parent polls the pipes and collects the bytes; at the end
 * of a pipe it reaps the worker and checks its exit status and the length. The first failure kills
 * the remaining workers and stops the run.
 */
#include "util/worker_processes.h"

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "util/errors.h"
#include "util/parallel.h"

namespace zandel {

namespace {

struct worker {
    pid_t pid;
    int fd;            // read end of the worker's pipe
    std::size_t item;
    std::string received;
};

// A pipe may take only part of the data, so the loop goes on from the first byte not yet written.
bool writeall(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The result goes out behind its length, so that one cut short is recognised.
[[noreturn]] void runworker(int fd, std::size_t item, const std::function<std::string(std::size_t)>& work) {
    // A handler inherited from the parent would remove the parent's temporaries and lock file when
    // a signal reaches the worker.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    Numthreads = 1;
    throw_on_exit = true;  // a stop of the program ends only this worker, through _exit below
    int status = 0;
    try {
        const std::string result = work(item);
        const std::uint64_t size = result.size();
        if (!writeall(fd, reinterpret_cast<const char*>(&size), sizeof size) ||
            !writeall(fd, result.data(), result.size()))
            status = 1;
    } catch (const ProgramExit& stop) {
        status = stop.status == 0 ? 1 : stop.status;
    } catch (const std::exception& error) {
        std::fprintf(messagestream(), "\n\n\nUnable to proceed (%s)\n\n\n", error.what());
        status = 1;
    } catch (...) {
        status = 1;
    }
    // _exit neither flushes the streams nor runs exit handlers such as discardstaged, whose files
    // belong to the parent, so the buffers are flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    // An exit status keeps only its low byte: a stop whose status ends in a zero byte stays a failure.
    _exit(status == 0 ? 0 : ((status & 0xff) != 0 ? status & 0xff : 1));
}

// Why a worker that has ended gave no result; empty when its result is complete.
std::string failure(int status, const std::string& received) {
    if (WIFSIGNALED(status))
        return "its process was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status)) return "its process ended abnormally";
    if (WEXITSTATUS(status) != 0) return "its process ended with status " + std::to_string(WEXITSTATUS(status));
    std::uint64_t size = 0;
    if (received.size() < sizeof size) return "its result was cut short";
    std::memcpy(&size, received.data(), sizeof size);
    // A result of 5 bytes arrives as 13: 13 - 8 = 5 matches the length sent.
    if (received.size() - sizeof size != size) return "its result was cut short";
    return std::string();
}

int waitfor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::vector<std::string> runinworkers(std::size_t count, std::size_t inflight,
                                      const std::function<std::string(std::size_t)>& work,
                                      const std::function<std::string(std::size_t)>& describe,
                                      const std::function<void(std::size_t)>& finished) {
    std::vector<std::string> results(count);
    std::vector<worker> running;
    // With zero no worker would start, and poll would wait forever on an empty list.
    if (inflight < 1) inflight = 1;
    auto fail = [&](std::size_t item, const std::string& reason) {
        // All are killed before the first wait, so none works on while another is reaped.
        for (const worker& w : running) kill(w.pid, SIGKILL);
        for (const worker& w : running) {
            close(w.fd);
            waitfor(w.pid);
        }
        running.clear();
        unabletoproceed(describe(item) + " failed: " + reason);
    };
    std::size_t next = 0, received = 0;
    while (next < count || !running.empty()) {
        while (next < count && running.size() < inflight) {
            int fds[2];
            if (pipe(fds) != 0) fail(next, std::string("no pipe to a worker: ") + std::strerror(errno));
            std::fflush(stdout);  // what is buffered now must not be written twice
            std::fflush(stderr);
            // fork copies only the calling thread; a lock held by a busy pool thread would stay
            // locked in the child.
            waitforidlepool();
            const pid_t pid = fork();
            if (pid < 0) {
                const int error = errno;
                close(fds[0]);
                close(fds[1]);
                fail(next, std::string("no worker process: ") + std::strerror(error));
            }
            if (pid == 0) {
                close(fds[0]);
                for (const worker& w : running) close(w.fd);
                runworker(fds[1], next, work);
            }
            // The pipe ends for the reader only when every write end is closed, so the parent's
            // copy goes now, before the next fork could inherit it.
            close(fds[1]);
            running.push_back({pid, fds[0], next, std::string()});
            next++;
        }
        std::vector<pollfd> polls;
        for (const worker& w : running) polls.push_back({w.fd, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            fail(running.front().item, std::string("waiting for the workers: ") + std::strerror(errno));
        }
        // Going downwards, an erase shifts only entries already visited, so polls[i] still belongs
        // to running[i].
        for (std::size_t i = running.size(); i-- > 0;) {
            if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            worker& w = running[i];
            char buffer[1 << 16];
            const ssize_t got = read(w.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                w.received.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // The end of the pipe: the worker has finished or stopped.
            close(w.fd);
            const int status = waitfor(w.pid);
            // The worker leaves running before its result is judged, because fail kills and waits
            // for everything still listed and this process is already reaped.
            const worker done = std::move(w);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (const std::string reason = failure(status, done.received); !reason.empty()) fail(done.item, reason);
            results[done.item] = done.received.substr(sizeof(std::uint64_t));
            // The callback gets the number of items finished so far, not the item's index.
            if (finished) finished(++received);
        }
    }
    return results;
}

}  // namespace zandel
