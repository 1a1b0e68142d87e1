// The Python tools of the whole-run tests: the Debian interpreter (whose packages dendropy,
// Biopython, ete3 and jsonschema the tests use) and the checks made with them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/process.h"

namespace zandel::e2e {

// The system interpreter, which sees the Debian packages, when there is one.
inline std::string python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

inline RunResult runpython(const RunDirectory& dir, const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(ZANDEL_FIXTURES) + "/" + script};
    all.insert(all.end(), args.begin(), args.end());
    return runprogram(dir, python(), all);
}

// The run record name in dir checked against the published schema (python3-jsonschema).
inline void expectvalidrecord(const RunDirectory& dir, const std::string& name) {
    const RunResult r = runpython(dir, "records/validate_record.py", {ZANDEL_RECORD_SCHEMA, name});
    EXPECT_EQ(r.status, 0) << "python3-jsonschema: " << r.out << r.err;
}

inline nlohmann::json readrecord(const RunDirectory& dir, const std::string& name) {
    return nlohmann::json::parse(dir.readfile(name));
}

}  // namespace zandel::e2e
