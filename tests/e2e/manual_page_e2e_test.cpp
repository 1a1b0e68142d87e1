// The manual page and the program's own usage texts name the same options, and the program
// recognises every option the manual page describes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "e2e/process.h"
#include "support/text_words.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

// An option as the user types it up to its value: "-wsl", "-prefix=", "-randseed".
using OptionSet = std::set<std::string>;

// The options of the manual page: the bold word of each tag in its OPTIONS section.
OptionSet manualoptions() {
    std::ifstream file(ZANDEL_MANPAGE);
    EXPECT_TRUE(file) << "cannot read " << ZANDEL_MANPAGE;
    OptionSet options;
    bool insection = false, tag = false;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(".SH", 0) == 0) insection = line == ".SH OPTIONS";
        if (!insection) continue;
        const std::vector<std::string> w = testsupport::words(line);
        if (tag && w.size() >= 2 && (w[0] == ".B" || w[0] == ".BI")) {
            std::string option = w[1];
            for (std::size_t at; (at = option.find("\\-")) != std::string::npos;) option.erase(at, 1);
            options.insert(option);
        }
        tag = line == ".TP" || line == ".TQ";
    }
    return options;
}

// The options of the short and the extended usage text, each line "  -name ...", with the
// placeholder of a value ("XXX", "<#>") cut off.
OptionSet usageoptions() {
    OptionSet options;
    for (const char* request : {"-h", "-hhh"}) {
        RunDirectory dir;
        const RunResult r = runzandel(dir, {request});
        EXPECT_EQ(r.status, request == std::string("-h") ? 1 : 2) << r.err;
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("  -", 0) != 0) continue;
            std::string option = testsupport::words(line)[0];
            // "-prefix=XXX" and "-randseed=<#>" are typed up to the "=", "-randseed<#>" up to the "<".
            const std::size_t equals = option.find('='), placeholder = option.find('<');
            if (equals != std::string::npos) option.erase(equals + 1);
            else if (placeholder != std::string::npos) option.erase(placeholder);
            options.insert(option);
        }
    }
    return options;
}

// Options the manual page describes although the usage texts do not show them, and the one
// usage spelling the program does not recognise.
const std::map<std::string, std::string> onlyinmanual = {
    {"-hhh", "the request for the extended usage itself"},
    {"-version", "version request, named beside -V"},
    {"--version", "version request, named beside -V"},
};
const std::set<std::string> onlyinusage = {"-quartnj"};

TEST(ManualPage, NamesEveryOptionOfTheUsageTextAndNoOther) {
    const OptionSet manual = manualoptions(), usage = usageoptions();
    ASSERT_FALSE(usage.empty());
    ASSERT_FALSE(manual.empty());
    for (const std::string& option : usage) {
        if (onlyinusage.count(option) != 0) continue;
        EXPECT_EQ(manual.count(option), 1u) << option << " is in the usage text (-h/-hhh) but not in the manual page";
    }
    for (const std::string& option : manual) {
        if (onlyinmanual.count(option) != 0) continue;
        EXPECT_EQ(usage.count(option), 1u) << option << " is in the manual page but not in the usage text (-h/-hhh)";
    }
    for (const auto& [option, why] : onlyinmanual)
        EXPECT_EQ(manual.count(option), 1u) << option << " (" << why << ") is missing from the manual page";
    for (const std::string& option : onlyinusage) EXPECT_EQ(usage.count(option), 1u) << option;
}

// The README names every option of the manual page, each in code quotes as it is typed.
TEST(ManualPage, ReadmeNamesEveryOption) {
    std::ifstream file(std::string(ZANDEL_SOURCE_DIR) + "/../README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    ASSERT_FALSE(readme.str().empty());
    for (const std::string& option : manualoptions())
        EXPECT_THAT(readme.str(), HasSubstr("`" + option)) << option << " is in the manual page but not in the README";
}

TEST(ManualPage, EveryOptionItDescribesIsRecognised) {
    // Requests that end the program at once, with their exit status.
    const std::map<std::string, int> requests = {{"-h", 1},        {"-hhh", 2},     {"-V", 0},
                                                 {"-version", 0}, {"--version", 0}, {"--help", 1}};
    // Switches that take the file prompt away: a missing alignment is named, on standard error
    // with -quiet.
    const std::set<std::string> withoutprompt = {"-batch", "-quiet"};
    for (const std::string& option : manualoptions()) {
        RunDirectory dir;
        SCOPED_TRACE(option);
        if (requests.count(option) != 0) {
            EXPECT_EQ(runzandel(dir, {option}).status, requests.at(option));
            continue;
        }
        if (withoutprompt.count(option) != 0) {
            const RunResult r = runzandel(dir, {option, "-batch"});
            EXPECT_EQ(r.status, 1);
            EXPECT_THAT(r.out + r.err, HasSubstr("Unable to proceed (cannot open the sequence data file 'infile'"));
            EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not recognized")));
            continue;
        }
        // A value where the option takes one; without an alignment the run then ends at the
        // file prompt, after the command line was read.
        // -qplimit takes 257 and more; -modeltest= only the word its text names, checked as the
        // command line is read.
        const std::map<std::string, std::string> values = {{"-qplimit=", "300"}, {"-modeltest=", "continue"}};
        const std::string value = values.count(option) != 0 ? values.at(option) : "5";
        const std::string argument = option.back() == '=' ? option + value : option == "-randseed" ? "-randseed5" : option;
        const RunResult r = runzandel(dir, {argument});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not recognized"))) << argument;
        EXPECT_THAT(r.out, HasSubstr("Please enter a file name for the sequence data"));
    }
}

}  // namespace
}  // namespace zandel::e2e
