/*
 * Checks a written report against its golden text and picks labelled numbers out of a text. Both
 * texts are cut into lines and paired by index, so one extra line in the middle makes the lines
 * after it compare with the wrong partners. Each pair is walked with two positions, one per line,
 * because a field and the number it stands for differ in length. Nothing is kept between calls.
 */
#include "e2e/golden.h"

#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace zandel::e2e {

namespace {

// Length of the number starting at text[at] (optional sign, digits, optional fraction); 0 if none.
std::size_t numberlength(const std::string& text, std::size_t at) {
    std::size_t i = at;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    // Marks the place after the sign, so a lone "-" gives 0. An exponent is not taken in: "1.5e-3"
    // gives 3.
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) i++;
    if (i < text.size() && text[i] == '.') {
        i++;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) i++;
    }
    return i > digits ? i - at : 0;
}

// One unit of the last decimal of a number written as text.
double lastunit(const std::string& number) {
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos) return 1.0;
    // The digits after the point set the unit: "2.35" gives 0.01, and a sign does not change the
    // count.
    return std::pow(10.0, -static_cast<double>(number.size() - dot - 1));
}

}  // namespace

std::vector<std::string> splitlines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Empty text gives no lines, and a final line end adds none: "a\n" is one line, "a\n\n" is
    // two, the second empty.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool matchesgoldenline(const std::string& golden, const std::string& line, std::string& reason) {
    std::size_t g = 0, l = 0;
    while (g < golden.size()) {
        if (golden.compare(g, 3, "{*}") == 0) return true;
        // Blanks before the number are not skipped, so the golden line must hold the same padding.
        // The field takes the longest number it can.
        if (golden.compare(g, 3, "{n}") == 0) {
            const std::size_t n = numberlength(line, l);
            if (n == 0) {
                reason = "no number at column " + std::to_string(l + 1);
                return false;
            }
            g += 3;
            l += n;
            continue;
        }
        if (golden.compare(g, 2, "{~") == 0) {
            const std::size_t close = golden.find('}', g);
            const std::string expected = golden.substr(g + 2, close - g - 2);
            const std::size_t n = numberlength(line, l);
            if (n == 0) {
                reason = "no number at column " + std::to_string(l + 1) + " (expected about " + expected + ")";
                return false;
            }
            const std::string got = line.substr(l, n);
            const double diff = std::fabs(std::strtod(got.c_str(), nullptr) - std::strtod(expected.c_str(), nullptr));
            // The extra hundredth absorbs floating-point rounding: for 2.35 the limit is 0.0101,
            // so 2.36 passes and 2.37 fails.
            if (diff > 1.01 * lastunit(expected)) {
                reason = got + " is not within one unit of " + expected;
                return false;
            }
            g = close + 1;
            l += n;
            continue;
        }
        if (l >= line.size() || line[l] != golden[g]) {
            reason = "differs at column " + std::to_string(l + 1);
            return false;
        }
        g++;
        l++;
    }
    // The golden line is used up here, so even a trailing blank left in the written line is a
    // mismatch.
    if (l != line.size()) {
        reason = "longer than expected";
        return false;
    }
    return true;
}

std::vector<std::string> goldendifferences(const std::string& golden, const std::string& report) {
    const std::vector<std::string> want = splitlines(golden);
    const std::vector<std::string> got = splitlines(report);
    std::vector<std::string> out;
    const std::size_t common = std::min(want.size(), got.size());
    for (std::size_t i = 0; i < common; i++) {
        std::string reason;
        if (!matchesgoldenline(want[i], got[i], reason))
            out.push_back("line " + std::to_string(i + 1) + ": " + reason + "\n  expected: " + want[i] +
                          "\n  written:  " + got[i]);
    }
    // Surplus lines are reported once, by count, since the loop stops at the shorter text.
    if (want.size() != got.size())
        out.push_back("the report has " + std::to_string(got.size()) + " lines, the golden file " +
                      std::to_string(want.size()));
    return out;
}

std::vector<double> valuesafter(const std::string& text, const std::string& label) {
    std::vector<double> out;
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        double value = 0.0;
        // A label with no number after it is skipped, so the result can be shorter than the number
        // of labels. The scan passes over white space, line ends included.
        if (std::sscanf(text.c_str() + at + label.size(), "%lf", &value) == 1) out.push_back(value);
    }
    return out;
}

}  // namespace zandel::e2e
