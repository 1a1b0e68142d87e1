#include "util/output_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "util/errors.h"

namespace zandel {

namespace {

// Names of the output streams opened by name.
std::map<FILE*, std::string>& outputnames() {
    static std::map<FILE*, std::string> names;
    return names;
}

// Names of the result files opened, each once, in order.
std::vector<std::string>& writtennames() {
    static std::vector<std::string> names;
    return names;
}

[[noreturn]] void writefailed(const std::string& name, int error) {
    unabletoproceed("error writing file '" + name + "': " + std::strerror(error != 0 ? error : EIO));
}

}  // namespace

void rememberoutputname(FILE* fp, const char* name, bool resultfile) {
    outputnames()[fp] = name;
    std::vector<std::string>& written = writtennames();
    if (resultfile && std::find(written.begin(), written.end(), name) == written.end()) written.push_back(name);
}

const std::vector<std::string>& resultfilenames() { return writtennames(); }

namespace {

std::string outputname(FILE* fp) {
    const auto at = outputnames().find(fp);
    return at == outputnames().end() ? std::string() : at->second;
}

}  // namespace

void checkedflush(FILE* fp) {
    const std::string name = outputname(fp);
    errno = 0;
    if (std::fflush(fp) != 0) writefailed(name, errno);
    // A write that failed earlier leaves the error flag; its reason may be gone by now.
    if (std::ferror(fp)) writefailed(name, errno);
}

void failedwrite(FILE* fp, int error) { writefailed(outputname(fp), error); }

void checkedclose(FILE* fp) {
    if (fp == nullptr) return;
    const auto at = outputnames().find(fp);
    if (at == outputnames().end()) {  // an input stream or a temporary file
        std::fclose(fp);
        return;
    }
    const std::string name = at->second;
    checkedflush(fp);
    outputnames().erase(at);
    errno = 0;
    if (std::fclose(fp) != 0) writefailed(name, errno);
}

}  // namespace zandel
