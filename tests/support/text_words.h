// Test support: a text taken apart into lines and blank-separated words.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace zandel::testsupport {

// The blank-separated words of a line.
inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace zandel::testsupport
