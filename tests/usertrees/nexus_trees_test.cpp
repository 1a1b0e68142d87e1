// NEXUS tree files turned into Newick text: TRANSLATE tables, quoted labels, comments, several
// trees and blocks, and the faults that stop the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usertrees/nexus_trees.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Compares the whole output, so the line break after each tree counts, and text without a TREES
// block gives an empty string.
TEST(NexusTrees, TreesBecomeNewickWithTheirLabelsTranslated) {
    struct Case {
        const char* what;
        std::string nexus;
        std::string newick;
    };
    // Translation touches leaf names alone: the inner label 95 stays, and so does x, which is not
    // in the table. Exponents are written out, 3e-7 as 0.0000003, because the Newick reader takes
    // none; e5x is no number and passes unchanged.
    const std::vector<Case> cases = {
        {"translate, lengths, inner labels",
         "#NEXUS\nbegin trees;\n translate 1 Homo_sapiens, 2 'Pan troglodytes', 3 'O''Brien';\n"
         " tree t1 = [&U] ((1:0.1,2:1e-05)95:0.2,3:0.3,x);\nend;\n",
         "((Homo_sapiens:0.1,'Pan troglodytes':0.00001)95:0.2,'O''Brien':0.3,x);\n"},
        {"lengths in exponent notation as plain decimals",
         "#NEXUS\nbegin trees;\n tree t = ((a:1.5E-3,b:2.25e+0):3e-7,c:0.25,d:e5x);\nend;\n",
         "((a:0.0015,b:2.25):0.0000003,c:0.25,d:e5x);\n"},
        {"no table, rooted, two trees, other blocks",
         "#nexus\n[comment]\nbegin taxa; dimensions ntax=3; taxlabels a b c; end;\n"
         "BEGIN TREES;\n TREE * one = [&R] ((a,b),c);\n UTREE two = (a,(b,c)'inner label');\nENDBLOCK;\n",
         "((a,b),c);\n(a,(b,c)'inner label');\n"},
        {"no trees", "#NEXUS\nbegin data; dimensions ntax=3 nchar=1; matrix a A b A c A; end;\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(newicktreesofnexus(c.nexus), c.newick) << c.what;
}

TEST(NexusTrees, FaultsStopWithTheirMessage) {
    struct Case {
        std::string nexus;
        const char* message;
    };
    const Case cases[] = {
        {"#NEXUS\nbegin trees;\n tree t1 = (a,b,c)\nend;\n", "NEXUS tree file, line 5: TREES block without END;"},
        {"#NEXUS\nbegin trees;\n tree t1 (a,b,c);\nend;\n", "line 3: '=' after TREE t1 expected, found '('"},
        {"#NEXUS\nbegin trees;\n translate 1 a 2 b;\nend;\n", "line 3: TRANSLATE: ',' or ';' expected after 'a'"},
        {"#NEXUS\nbegin trees;\n tree t1 = ('a,b,c);\nend;\n", "line 3: quoted name without its closing quote"},
    };
    for (const Case& c : cases) {
        // There is no fixture to reset the flag, so it is saved and put back within the loop.
        const bool previous = throw_on_exit;
        throw_on_exit = true;
        testing::internal::CaptureStdout();
        // Stays 0 if the text is accepted, which fails the check below.
        int status = 0;
        try {
            newicktreesofnexus(c.nexus);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        throw_on_exit = previous;
        EXPECT_EQ(status, 1) << c.message;
        // Looks for a part of the output, as most cases give the message without its beginning.
        EXPECT_THAT(out, ::testing::HasSubstr(c.message)) << out;
    }
}

}  // namespace
}  // namespace zandel
