// Test support: what the two likelihood mapping diagram formats say, read back from their text,
// so the EPS and the SVG version of one diagram can be compared item by item.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/text_words.h"

namespace zandel::testsupport {

// The value of the attribute name="..." of one SVG element; empty when it has none.
inline std::string attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// The SVG elements of one kind ("<circle", "<text"), each up to its closing ">" (texts with their
// content and end tag), in file order.
inline std::vector<std::string> elements(const std::string& svg, const std::string& start) {
    std::vector<std::string> result;
    for (std::size_t at = svg.find(start + " "); at != std::string::npos; at = svg.find(start + " ", at + 1)) {
        const std::size_t end = svg.find('\n', at);
        result.push_back(svg.substr(at, end - at));
    }
    return result;
}

// The coordinates of the dots, as written: "X tl Y tl dot" lines of the EPS file.
inline std::vector<std::pair<std::string, std::string>> epsdots(const std::string& eps) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const std::string& line : lines(eps)) {
        const std::vector<std::string> w = words(line);
        if (w.size() == 5 && w[1] == "tl" && w[3] == "tl" && w[4] == "dot") result.emplace_back(w[0], w[2]);
    }
    return result;
}

// The coordinates of the dots of the SVG file, the cx and cy of its circles.
inline std::vector<std::pair<std::string, std::string>> svgdots(const std::string& svg) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const std::string& circle : elements(svg, "<circle"))
        result.emplace_back(attribute(circle, "cx"), attribute(circle, "cy"));
    return result;
}

// The string an EPS line shows, "(text) show" or "(text) centershow ...", with whether it is
// centred; false when the line shows nothing.
inline bool epsshown(const std::string& line, std::string& text, bool& centred) {
    if (line.empty() || line[0] != '(') return false;
    std::size_t end = line.rfind(") centershow");
    centred = end != std::string::npos;
    if (!centred) end = line.rfind(") show");
    if (end == std::string::npos) return false;
    text = line.substr(1, end - 1);
    return true;
}

// The content of an SVG text element.
inline std::string svgcontent(const std::string& element) {
    const std::size_t from = element.find('>') + 1;
    return element.substr(from, element.find("</text>") - from);
}

// The percentages of both formats, in file order.
inline std::vector<std::string> epspercentages(const std::string& eps) {
    std::vector<std::string> result;
    std::string text;
    bool centred = false;
    for (const std::string& line : lines(eps))
        if (epsshown(line, text, centred) && !text.empty() && text.back() == '%') result.push_back(text);
    return result;
}

inline std::vector<std::string> svgpercentages(const std::string& svg) {
    std::vector<std::string> result;
    for (const std::string& element : elements(svg, "<text")) {
        const std::string content = svgcontent(element);
        if (!content.empty() && content.back() == '%') result.push_back(content);
    }
    return result;
}

}  // namespace zandel::testsupport
