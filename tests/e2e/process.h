// Runs the built program as a child process in a fresh temporary directory, for whole-run tests.
#pragma once

#include <csignal>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zandel::e2e {

// A fresh, empty temporary directory for one run; removed with everything in it at the end.
class RunDirectory {
public:
    RunDirectory();
    ~RunDirectory();
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Puts an input file into the directory before the run.
    void writefile(const std::string& name, const std::string& content) const;
    void copyfile(const std::filesystem::path& source, const std::string& name) const;

    // What the run left there: the names of the regular files (sorted) and their contents.
    std::vector<std::string> files() const;
    bool contains(const std::string& name) const;
    std::string readfile(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1;        // exit status; 128 + signal number when the program was killed
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
    bool timedout = false;  // the run was killed after the time limit
};

// A run of a program that goes on while the test acts on it: the test feeds its standard input,
// waits for a text on its standard output and may kill it. A run still going at the end is killed.
class RunningProgram {
public:
    // Starts the program built as ZANDEL_BINARY, with "zandel" as its argv[0], in dir.
    RunningProgram(const RunDirectory& dir, const std::vector<std::string>& args);
    // Starts binary with the given argv[0] in dir.
    RunningProgram(const RunDirectory& dir, const std::string& binary, const std::string& argv0,
                   const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int pid() const { return pid_; }
    // Queues text for its standard input; it is written while the test waits or finishes.
    void send(const std::string& text);
    // Reads its output until its standard output holds text; false when the run closed its output
    // first or the time limit passed.
    bool waitfor(const std::string& text, int timelimitseconds = 900);
    // Sends the signal, SIGKILL unless another is named.
    void kill(int signal = SIGKILL);
    // Writes what is queued, closes its standard input, reads everything to the end and waits for
    // the program; a program still running after the time limit is killed.
    RunResult finish(int timelimitseconds = 900);

private:
    bool pump(std::chrono::steady_clock::time_point deadline, const std::string& awaited);

    int pid_ = -1;
    int towrite_ = -1, fromout_ = -1, fromerr_ = -1;
    std::string pending_;        // everything queued for standard input
    std::size_t written_ = 0;    // how much of it was written
    bool inputclosing_ = false;  // standard input is closed once everything queued is written
    bool reaped_ = false;
    RunResult result_;
};

// Runs the program built as ZANDEL_BINARY, with "zandel" as its argv[0] and the given arguments,
// in dir. The input text is written to its standard input, which is then closed, so a program
// waiting for more input sees the end of input. The time limit only guards against a runaway
// program; it is not part of any check.
RunResult runzandel(const RunDirectory& dir, const std::vector<std::string>& args, const std::string& input = "",
                    int timelimitseconds = 900);

// Runs another program the same way, for the tools a test needs beside zandel (renderers, the
// installer, an installed copy of zandel). A name without a slash is looked up on PATH; a program
// that cannot be found or started ends with status 127.
RunResult runprogram(const RunDirectory& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::string& input = "", int timelimitseconds = 900);

}  // namespace zandel::e2e
