// Reads a NEXUS file of a run with dendropy (Debian package python3-dendropy), through the script
// tests/fixtures/nexus/read_nexus.py, for whole-run tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {

// What the reader found in one NEXUS file.
struct NexusContent {
    std::vector<std::string> taxa;
    std::vector<std::string> blocks;                       // in file order
    std::map<std::pair<std::string, std::string>, std::string> distances;
    std::vector<std::pair<double, std::string>> trees;     // weight, internal splits: each the sorted names
                                                           // without the first taxon, by commas, split by ';'
    std::vector<std::pair<std::string, std::vector<int>>> splits;  // weight text, taxa from 1
};

// Reads the file name of dir; a file dendropy cannot read fails the test.
inline NexusContent readnexus(const RunDirectory& dir, const std::string& name) {
    const std::string python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
    const std::string command = "cd '" + dir.path().string() + "' && " + python + " '" + std::string(ZANDEL_FIXTURES) +
                                "/nexus/read_nexus.py' '" + name + "' > read.txt 2> read.err";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "dendropy (Debian package python3-dendropy) could not read " << name << ": "
                         << dir.readfile("read.err");
    NexusContent c;
    std::istringstream lines(dir.readfile("read.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "taxa") {
            for (std::string t; fields >> t;) c.taxa.push_back(t);
        } else if (kind == "block") {
            std::string b;
            fields >> b;
            c.blocks.push_back(b);
        } else if (kind == "distance") {
            std::string a, b, value;
            fields >> a >> b >> value;
            c.distances[{a, b}] = value;
        } else if (kind == "tree") {
            double weight = 0.0;
            std::string sides;
            fields >> weight >> sides;
            c.trees.emplace_back(weight, sides);
        } else if (kind == "split") {
            std::string weight;
            fields >> weight;
            std::vector<int> taxa;
            for (int t; fields >> t;) taxa.push_back(t);
            c.splits.emplace_back(weight, taxa);
        }
    }
    return c;
}

}  // namespace zandel::e2e
