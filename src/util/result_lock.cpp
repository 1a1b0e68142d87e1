#include "util/result_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/errors.h"

namespace zandel {

namespace {

struct heldlock {
    int fd = -1;
    std::string name;
};

heldlock& held() {
    static heldlock lock;
    return lock;
}

// The name of the held lock file as plain text for a signal handler; empty when none is held.
char signalname[4096];

// A lock on the whole file. Record locks (not flock) because the system tells who holds one.
struct flock wholefile() {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;
    return region;
}

bool warnnolock(const char* lockname, int error) {
    std::fprintf(stderr, "WARNING: cannot lock the result files (lock file '%s': %s); a second run with the same prefix is not stopped\n",
                 lockname, std::strerror(error));
    return false;
}

// True when fd is still the file that lockname names: the run that held the lock before may have
// removed the file between this run's opening and locking it.
bool stillnamed(int fd, const char* lockname) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(lockname, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

void writeprocessid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // The id in the file is for people only; the lock holds without it.
    }
}

}  // namespace

bool lockresults(const char* lockname) {
    if (held().fd >= 0 && held().name == lockname) return true;
    constexpr int attempts = 1000;  // each repeat means another run released the lock meanwhile
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int fd = ::open(lockname, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return warnnolock(lockname, errno);
        struct flock region = wholefile();
        if (::fcntl(fd, F_SETLK, &region) != 0) {
            const int error = errno;
            if (error != EACCES && error != EAGAIN) {
                ::close(fd);
                return warnnolock(lockname, error);
            }
            struct flock holder = wholefile();
            const bool known = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
            ::close(fd);
            if (known)
                unabletoproceed("process " + std::to_string(holder.l_pid) +
                                " is writing the result files of this prefix; lock file '" + lockname + "'");
            continue;
        }
        if (!stillnamed(fd, lockname)) {
            ::close(fd);
            continue;
        }
        writeprocessid(fd);
        releaseresults();
        held() = {fd, lockname};
        if (std::strlen(lockname) < sizeof signalname) std::strcpy(signalname, lockname);
        static bool registered = false;
        if (!registered) std::atexit(releaseresults);
        registered = true;
        return true;
    }
    unabletoproceed(std::string("cannot take the lock file '") + lockname + "'");
}

void releaseresults() {
    heldlock& lock = held();
    if (lock.fd < 0) return;
    signalname[0] = '\0';
    // Removed while still locked, so no other run can lock the file that is going away.
    ::unlink(lock.name.c_str());
    ::close(lock.fd);
    lock = heldlock();
}

void releaseresultsonsignal() {
    if (signalname[0] != '\0') ::unlink(signalname);
}

}  // namespace zandel
