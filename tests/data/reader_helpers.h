// Helpers shared by the data tests: running the alignment reader on a text in-process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "data/alignment.h"
#include "data/alignment_input.h"
#include "data/options.h"
#include "run/settings.h"
#include "util/errors.h"

namespace zandel::testing_data {

struct ReadOutcome {
    bool stopped = false;  // the reader ended the program
    int status = 0;        // its exit status when stopped
    std::string output;    // everything written on standard output
};

// Runs readsequencefile on the given bytes (through a temporary file) with exits turned into
// exceptions; the alignment globals hold the result when the read succeeded.
inline ReadOutcome readtext(const std::string& bytes) {
    ReadOutcome r;
    FILE* fp = std::tmpfile();
    if (fp == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return r;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::rewind(fp);
    const bool previous = throw_on_exit;
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    try {
        readsequencefile(fp, Maxspc, Maxseqc, Identif, Namestr, Seqchars);
    } catch (const ProgramExit& e) {
        r.stopped = true;
        r.status = e.status;
    }
    r.output = testing::internal::GetCapturedStdout();
    throw_on_exit = previous;
    std::fclose(fp);
    return r;
}

inline std::string fixturefile(const std::string& relative) {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Row i of the character matrix as a string.
inline std::string row(const cmatrix& m, int i) { return std::string(m[i], m.cols()); }

// Resets the options the reader and the coding depend on.
inline void resetdataoptions() {
    zandelmode = 0;
    typ_optn = 0;
    seqnumcheck = 0;
    data_optn = 0;
    nuc_optn = 1;
    SH_optn = 0;
    SHcodon = 0;
    codon_optn = 0;
}

struct FormatOutcome {
    bool stopped = false;
    int status = 0;
    std::string out;
    std::string err;
};

// Runs readalignmentfile (every format, relaxed PHYLIP when asked) on the bytes (through a temporary file), exits turned into exceptions.
inline FormatOutcome readformat(const std::string& bytes, bool relaxed = false) {
    FormatOutcome r;
    FILE* fp = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::rewind(fp);
    const bool previous = throw_on_exit;
    throw_on_exit = true;
    relaxed_optn = relaxed ? 1 : 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        readalignmentfile(fp);
    } catch (const ProgramExit& e) {
        r.stopped = true;
        r.status = e.status;
    }
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    throw_on_exit = previous;
    relaxed_optn = 0;
    std::fclose(fp);
    return r;
}

}  // namespace zandel::testing_data
