#include "util/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/errors.h"

namespace zandel {

namespace {

constexpr const char* temporarysuffix = ".tmp";

struct stagedfile {
    std::string target;     // the final name
    std::string temporary;  // where the run writes it
};

// The files this run writes under temporary names, in the order they were started.
std::vector<stagedfile>& stagedfiles() {
    static std::vector<stagedfile> files;
    return files;
}

// The same temporary names as plain text that a signal handler may read: a slot is filled
// before the count takes it in, and nothing is allocated or freed.
constexpr int signalslots = 64;
constexpr std::size_t signalslotlength = 4096;
char signalnames[signalslots][signalslotlength];
std::atomic<int> signalcount{0};

bool keepforsignals(const std::string& temporary) {
    const int count = signalcount.load();
    if (count >= signalslots || temporary.size() >= signalslotlength) return false;
    std::memcpy(signalnames[count], temporary.c_str(), temporary.size() + 1);
    signalcount.store(count + 1);
    return true;
}

// Takes back the name keepforsignals kept last.
void forgetlastforsignals() {
    const int count = signalcount.load();
    if (count > 0) signalcount.store(count - 1);
}

stagedfile* findstaged(const std::string& target) {
    for (stagedfile& file : stagedfiles())
        if (file.target == target) return &file;
    return nullptr;
}

// The file that name stands for: name itself, or the regular file a symbolic link points to, so
// the link stays and its target receives the results. Empty when it exists and is no regular
// file, or is a link that points nowhere (opening it creates the file it names).
std::string stagingtarget(const char* name) {
    struct stat status {};
    if (::lstat(name, &status) != 0) return name;  // a new file (or one the opening will refuse)
    if (S_ISREG(status.st_mode)) return name;
    if (!S_ISLNK(status.st_mode)) return std::string();
    char resolved[PATH_MAX];
    if (::realpath(name, resolved) == nullptr) return std::string();
    if (::stat(resolved, &status) != 0 || !S_ISREG(status.st_mode)) return std::string();
    return resolved;
}

// Copies the content of the file source onto the stream to; false when a read fails.
bool copycontent(const std::string& source, FILE* to) {
    FILE* from = std::fopen(source.c_str(), "rb");
    if (from == nullptr) return errno == ENOENT;  // nothing to append to yet
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, from)) > 0) std::fwrite(buffer, 1, count, to);
    const bool complete = !std::ferror(from);
    std::fclose(from);
    return complete;
}

void registerexitcleanup() {
    static bool registered = false;
    if (!registered) std::atexit(discardstaged);
    registered = true;
}

}  // namespace

std::string temporaryname(const char* name) {
    const std::string target = stagingtarget(name);
    return target.empty() ? target : target + temporarysuffix;
}

FILE* openstaged(const char* name, const char* mode) {
    const std::string target = stageoutputs ? stagingtarget(name) : std::string();
    if (target.empty()) return std::fopen(name, mode);
    // A file that the run may not write stays as it is, as the direct opening would leave it.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return nullptr;
        ::close(probe);
    }

    const stagedfile* staged = findstaged(target);
    const std::string temporary = target + temporarysuffix;
    const bool appending = mode[0] == 'a';
    // A new name is known to the signal handler before its file exists, so a stopping signal
    // that comes while it is created still removes it.
    const bool kept = staged == nullptr && keepforsignals(temporary);
    FILE* fp = std::fopen(temporary.c_str(), staged != nullptr ? mode : "w");
    if (fp == nullptr) {
        if (kept) forgetlastforsignals();
        return std::fopen(name, mode);  // no temporary here: write the file itself
    }
    if (staged != nullptr) return fp;

    registerexitcleanup();
    stagedfiles().push_back({target, temporary});
    // The new file keeps the permissions of the one it replaces.
    if (exists) ::fchmod(::fileno(fp), existing.st_mode & 07777);
    if (appending && !copycontent(target, fp))
        unabletoproceed("cannot read file '" + target + "' to append to it: " + std::strerror(errno));
    return fp;
}

std::string currentname(const char* name) {
    const stagedfile* staged = findstaged(stagingtarget(name));
    return staged != nullptr ? staged->temporary : std::string(name);
}

void commitstaged() {
    std::vector<stagedfile>& files = stagedfiles();
    while (!files.empty()) {
        const stagedfile file = files.front();
        if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0)
            unabletoproceed("cannot rename '" + file.temporary + "' to '" + file.target + "': " + std::strerror(errno));
        files.erase(files.begin());
    }
    signalcount.store(0);
}

void discardstaged() {
    signalcount.store(0);
    for (const stagedfile& file : stagedfiles()) std::remove(file.temporary.c_str());
    stagedfiles().clear();
}

void discardstagedonsignal() {
    // A name already renamed over its final name is gone: unlinking it does nothing.
    const int count = signalcount.load();
    for (int i = 0; i < count; ++i) ::unlink(signalnames[i]);
}

}  // namespace zandel
