/*
 * Exercises the reader that turns Newick text into the global tree record, along with the counting
 * of trees in a file, the removal of a basal bifurcation and the parsing of lengths. Names go into
 * global tables first, since leaves are matched against them; then text goes through a temporary
 * file to the reader, and the tests inspect Ctree, the branch counts and the rings of nodes.
 * Faulty input is checked by turning the program's exit into an exception and comparing the
 * captured output. Fixture trees are finally compared with a small separate parser and with a
 * least-squares fit to their own path lengths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/patterns.h"
#include "likelihood/least_squares.h"
#include "likelihood/tree.h"
#include "run/settings.h"
#include "usertrees/newick.h"
#include "usertrees/tree_helpers.h"
#include "util/errors.h"
#include "support/tree_ring.h"

namespace zandel {
namespace {

std::string fixture(const std::string& relative) { return std::string(ZANDEL_FIXTURES) + "/" + relative; }

// A file that can't be opened gives an empty string here, so a missing fixture shows up later,
// when the text is used.
std::string readfile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The 10-character identifiers of a PHYLIP alignment (first field of each sequence line).
std::vector<std::string> alignmentnames(const std::string& path) {
    // If the file can't be read, numseq stays 0 and the result is empty.
    std::ifstream in(path);
    int numseq = 0, numsites = 0;
    in >> numseq >> numsites;
    std::string line;
    // The extraction above stops after the two numbers; this takes the rest of the header line,
    // which would otherwise count as the first sequence line.
    std::getline(in, line);
    std::vector<std::string> names;
    // Stops after numseq lines, so further blocks of an interleaved alignment add no names.
    // Trailing blanks stay in; setnames trims them.
    for (int i = 0; i < numseq && std::getline(in, line); i++) names.push_back(line.substr(0, 10));
    return names;
}

// Tests compare the captured output with this text as a whole, so the line breaks count as much as
// the words.
std::string stopmessage(const std::string& reason) { return "\n\n\nUnable to proceed (" + reason + ")\n\n\n"; }

// Owns the temporary files and the global name tables that a test sets up. A test calls setnames
// before reading a tree, and may read several trees from one file, which therefore stays open
// until TearDown.
class NewickReader : public ::testing::Test {
protected:
    // Undoes the global state that would leak into the next test. readstopping leaves
    // throw_on_exit set, so it is reset here.
    void TearDown() override {
        treetest::releasetreestate();
        throw_on_exit = false;
        for (FILE* f : files) std::fclose(f);
    }

    // Sequences with the given identifiers (blank-padded to 10 characters).
    void setnames(const std::vector<std::string>& names) {
        Maxspc = static_cast<int>(names.size());
        // Identif keeps the full blank-padded width of 10, while Namestr holds the same name
        // without trailing blanks and has one more column for the terminator. "Pan" becomes "Pan"
        // plus seven blanks in the first and plain "Pan" in the second.
        Identif = new_cmatrix(Maxspc, 10);
        Namestr = new_cmatrix(Maxspc, 11);
        for (int i = 0; i < Maxspc; i++) {
            for (int k = 0; k < 10; k++) Identif[i][k] = k < static_cast<int>(names[i].size()) ? names[i][k] : ' ';
            // Trims from the right, so a blank inside a name, as in "Homo sapie", survives.
            int end = 10;
            while (end > 0 && Identif[i][end - 1] == ' ') end--;
            // No terminator is written, so the rows must come zeroed from new_cmatrix; the tests
            // read them as C strings.
            for (int k = 0; k < end; k++) Namestr[i][k] = Identif[i][k];
        }
    }
    void setnames(int n) {  // sequences t0, t1, ...
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            std::string name = "t";
            name += std::to_string(i);
            names.push_back(name);
        }
        setnames(names);
    }

    // Writes by size and not as a C string, so that texts with embedded NUL characters arrive
    // complete. The file is rewound for reading and closed in TearDown, not by the caller.
    FILE* textfile(const std::string& text) {
        FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        files.push_back(f);
        return f;
    }

    // Reads the first tree of text, which must stop the program; returns status and output.
    std::pair<int, std::string> readstopping(const std::string& text, int usebranch = 0) {
        FILE* f = textfile(text);
        // Makes the program's exit arrive as a ProgramExit exception, so that the test process
        // survives. It stays set until TearDown.
        throw_on_exit = true;
        // Stays -1 if the tree is accepted, so a missing stop fails the callers' check for status
        // 1.
        int status = -1;
        testing::internal::CaptureStdout();
        try {
            readusertree(f, usebranch);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        // Fetching the output also ends the capture, which must happen before another one can
        // start.
        return {status, testing::internal::GetCapturedStdout()};
    }

    int taxon(const std::string& name) const {
        for (int i = 0; i < Maxspc; i++)
            if (std::string(Namestr[i]) == name) return i;
        // Records the failure but returns a valid index, so that the calling test can go on.
        ADD_FAILURE() << name;
        return 0;
    }
    // The leaf set of an internal branch as names.
    std::set<std::string> leafset(const Node* p) const {
        // paths holds one entry per taxon; a nonzero one means that the taxon lies below this
        // branch.
        std::set<std::string> names;
        for (int t = 0; t < Maxspc; t++)
            if (p->paths[t]) names.insert(Namestr[t]);
        return names;
    }

    // Files handed out by textfile, kept open because readers take up where the last tree ended.
    std::vector<FILE*> files;
};

using testsupport::ring;

// With three taxa no inner branch can remain: the pair (a,b) is opened at the root, which leaves
// one vertex with three leaf branches.
TEST_F(NewickReader, RootedThreeTaxonTreeBecomesStar) {
    setnames({"a", "b", "c"});
    readusertree(textfile("((a,b),c);"), 0);
    EXPECT_EQ(mlmode, 2);
    EXPECT_EQ(Numspc, 3);
    EXPECT_EQ(Numibrnch, 0);
    EXPECT_EQ(Numbrnch, 3);
    const std::vector<Node*> basal = ring(Ctree->rootp);
    ASSERT_EQ(basal.size(), 3u);
    // rootp is the last element read; the ring follows the reading order.
    EXPECT_EQ(basal[0], Ctree->ebrnchp[2]->kinp);
    EXPECT_EQ(basal[1], Ctree->ebrnchp[0]->kinp);
    EXPECT_EQ(basal[2], Ctree->ebrnchp[1]->kinp);
}

TEST_F(NewickReader, BuildsRingsLeafSetsLengthsAndLabels) {
    setnames({"a", "b", "c", "d", "e"});
    // Comments (adjacent ones too), white space and text before the tree are skipped.
    readusertree(textfile("junk [lh=-1.5] ( a:0.1 , [x][y] b :0.25, ( c:0.3,\n\td:0.4 )lab:0.5, e:2) ;"), 1);
    // Five leaf branches and the one above (c,d) make six.
    EXPECT_EQ(Numibrnch, 1);
    EXPECT_EQ(Numbrnch, 6);
    Node* lower = Ctree->ibrnchp[0];
    EXPECT_EQ(leafset(lower), (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(lower->label, "lab");
    // Ring of the inner vertex: its elements in order, then the branch's lower node.
    const std::vector<Node*> inner = ring(Ctree->ebrnchp[2]->kinp);
    // The checks below index into the ring, so a wrong size has to end the test here.
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1], Ctree->ebrnchp[3]->kinp);
    EXPECT_EQ(inner[2], lower);
    const std::vector<Node*> basal = ring(Ctree->rootp);
    ASSERT_EQ(basal.size(), 4u);
    EXPECT_EQ(Ctree->rootp, Ctree->ebrnchp[4]->kinp);
    EXPECT_EQ(basal[1], Ctree->ebrnchp[0]->kinp);
    EXPECT_EQ(basal[3], lower->kinp);
    // Lengths are stored per hundred sites: 0.1 in the text becomes 10, and 2 becomes 200.
    const double lengths[] = {10, 25, 30, 40, 200};
    for (int i = 0; i < 5; i++) {
        EXPECT_DOUBLE_EQ(Ctree->ebrnchp[i]->lengthext, lengths[i]) << i;
        EXPECT_EQ(Ctree->ebrnchp[i]->lengthset, 1);
        EXPECT_EQ(Ctree->ebrnchp[i]->kinp->lengthset, 1);
    }
    // Both ends of a branch carry its length, so code may read it from either node.
    EXPECT_DOUBLE_EQ(lower->lengthext, 50);
    EXPECT_DOUBLE_EQ(lower->kinp->lengthext, 50);
    for (Node& node : Ctree->nodestore) {
        // Leaves have no ring and a null isop. For the others, the isop of the last ring element
        // must lead back to the start, or walks round a vertex would not end.
        if (node.isop) {
            EXPECT_EQ(ring(&node).back()->isop, &node);
        }
    }
}

TEST_F(NewickReader, LengthsAreDroppedWithoutTheBranchLengthOption) {
    setnames({"a", "b", "c", "d"});
    readusertree(textfile("(a:0.25,b,(c,d):1);"), 0);
    // Checks all nodes of the record, the upper ends of the branches included, since a length may
    // be looked up at either end.
    for (const Node& node : Ctree->nodestore) EXPECT_EQ(node.lengthset, 0);
}

TEST_F(NewickReader, BasalBifurcationJoinsItsTwoRootEdges) {
    setnames({"a", "b", "c", "d"});
    // The two root edges (3 and 4) are one branch of the unrooted tree.
    readusertree(textfile("((a:1,b:2):3,(c,d):4);"), 1);
    EXPECT_EQ(Numibrnch, 1);
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"c", "d"}));
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[0]->lengthext, 100);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[1]->lengthext, 200);
    // 3 + 4 = 7, stored as 700. The pair (a,b) was opened into the root, so the joined branch is
    // the one above (c,d).
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 700);
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->kinp->lengthext, 700);
    EXPECT_EQ(ring(Ctree->rootp).size(), 3u);
}

TEST_F(NewickReader, RemoveBasalBifExamples) {
    setnames(3);
    struct Case { std::string before, after; };
    // If the first of two root members is a bracket it is opened, otherwise the second one is. The
    // opened vertex loses its label, and its length is added to the other member: in
    // (a:1,((b,c)x:2,d):0.5) the second is opened and a gets 1 + 0.5 = 1.5. Two plain leaves, or
    // three members, stay as they are.
    const Case cases[] = {{"((a,b),c);", "(a,b,c);"},
                          {"(a,(b,c));", "(a,b,c);"},
                          {"((a:1,b:2):3,(c,d):4);", "(a:1,b:2,(c,d):7);"},
                          {"(((a,b),c),d);", "((a,b),c,d);"},
                          // The dissolved length joins the other root edge, leaf or subtree, and
                          // is kept when only one of the two carries a length.
                          {"((a,b)x:5,c);", "(a,b,c:5);"},
                          {"((a,b)x:0.25,c:0.5);", "(a,b,c:0.75);"},
                          {"((a,b):3,(c,d)lab);", "(a,b,(c,d)lab:3);"},
                          {"((a,b),(c,d):4);", "(a,b,(c,d):4);"},
                          {"(a:1,((b,c)x:2,d):0.5);", "(a:1.5,(b,c)x:2,d);"},
                          {"((a:1,(b,c):2):-0.5,d:0.25);", "(a:1,(b,c):2,d:-0.25);"},
                          {"(a,b);", "(a,b);"},
                          {"(a,b,(c,d));", "(a,b,(c,d));"}};
    for (const auto& c : cases) {
        std::string text = c.before;
        // The text is rewritten in place, hence the copy; c.before is still needed for the failure
        // message.
        removebasalbif(text);
        EXPECT_EQ(text, c.after) << c.before;
    }
}

TEST_F(NewickReader, LabelsAreCutToTwentyCharacters) {
    setnames({"a", "b", "c", "d"});
    // The cut must not disturb what follows the label: all 26 letters are consumed, and the length
    // after them is still read as 0.5, stored as 50. The label after the outermost bracket belongs
    // to rootp.
    readusertree(textfile("(a,b,(c,d)abcdefghijklmnopqrstuvwxyz:0.5)rootlabel_longer_than_twenty;"), 1);
    EXPECT_EQ(Ctree->ibrnchp[0]->label, "abcdefghijklmnopqrst");
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 50);
    EXPECT_EQ(Ctree->rootp->label, "rootlabel_longer_tha");
}

TEST_F(NewickReader, IdentifiersMatchUpToTheirFirstBlank) {
    setnames({"Homo sapie", "Pan", "Gorilla"});
    // "Homo" finds "Homo sapie", because the comparison ends at the identifier's first blank.
    readusertree(textfile("(Homo,Pan,Gorilla);"), 0);
    EXPECT_EQ(ring(Ctree->rootp).size(), 3u);
    // White space inside a name is removed before the comparison.
    const auto [status, output] = readstopping("(Homo sapie,Pan,Gorilla);");
    EXPECT_EQ(status, 1);
    // The blank is gone from the message too, which shows that the name was joined before it was
    // looked up.
    EXPECT_EQ(output, stopmessage("unknown sequence 'Homosapie' in tree"));
}

TEST_F(NewickReader, QuotedNamesAndLabelsKeepEveryCharacter) {
    setnames({"a", "b(c),:;[", "it's", "d", "e"});
    // Brackets, commas, colons, semicolons and comment marks inside quotes are plain characters.
    // Blanks and comments between a closing quote and the colon are still skipped. The form
    // ''it''''s'' here and 'it''s' in the second tree lead to the same taxon.
    readusertree(textfile("('a' , 'b(c),:;[':0.5 ,(''it''''s''[x] :0.25, d)' la, bel;)':0.75, e)'root [;] ''label''';"), 1);
    EXPECT_EQ(ring(Ctree->rootp).size(), 4u);
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"it's", "d"}));
    EXPECT_EQ(Ctree->ibrnchp[0]->label, " la, bel;)");
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 75);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[1]->lengthext, 50);
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[2]->lengthext, 25);
    EXPECT_EQ(Ctree->rootp->label, "root [;] 'label'");
    // A quoted label is cut like a bare one, after its quotes are taken away.
    readusertree(textfile("(a,'b(c),:;[',('it''s',d)'''''''''''''''''''''''''''',e);"), 0);
    // Each doubled quote stands for one character: two outer quotes and 13 pairs are 28 characters
    // of text but a label of 13. Cutting to twenty before the quotes are taken away would lose
    // some of them.
    EXPECT_EQ(Ctree->ibrnchp[0]->label, std::string(13, '\''));
}

TEST_F(NewickReader, RootedTreeWithQuotedPunctuationIsUnrooted) {
    setnames({"a,", "b", "c)", "d"});
    // The first member is opened, and its label 'x):y,' contains the very marks that delimit
    // members. Finding the end of a root edge therefore has to step over quotes as a unit.
    readusertree(textfile("(('a,':0.1,b:0.2)'x):y,':0.3,('c)':0.4,d:0.5)'(z':0.6);"), 1);
    EXPECT_EQ(Numibrnch, 1);
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"c)", "d"}));
    EXPECT_EQ(Ctree->ibrnchp[0]->label, "(z");
    // 0.3 + 0.6 = 0.9, stored as 90.
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 90);  // both root edges
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[0]->lengthext, 10);
}

// An unrooted tree has no root branch: a length there is dropped, and the first one of a run is
// noted on standard error.
TEST_F(NewickReader, LengthOfTheRootIsIgnored) {
    setnames({"a", "b", "c", "d", "e"});
    // The flag is global and an earlier test may have set it; without the reset the note expected
    // below could be missing.
    rootlengthnoted = false;
    testing::internal::CaptureStderr();
    readusertree(textfile("(a:0.1,b,c,(d,e)x):0.0;"), 1);
    const std::string note = testing::internal::GetCapturedStderr();
    EXPECT_NE(note.find("length of the root ignored"), std::string::npos) << note;
    readusertree(textfile("((a:0.1,b:0.2)x:0.3,(c,d,e):0.4)root:1.5 [comment];"), 1);
    EXPECT_EQ(Ctree->rootp->label, "root");
    EXPECT_EQ(ring(Ctree->rootp).size(), 3u);
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"c", "d", "e"}));
    // 0.3 + 0.4 = 0.7; the 1.5 behind the root label must not be added.
    EXPECT_DOUBLE_EQ(Ctree->ibrnchp[0]->lengthext, 70);  // the two root edges, and no more
    // The note was already given in this run, so two more trees, one of them with a root length,
    // must leave standard error empty.
    testing::internal::CaptureStderr();
    // The root length is skipped as text up to the ";", so its exponent does no harm here, while
    // an exponent in a kept branch length ends in an error.
    FILE* f = textfile("((a,b),c,d,e):1e-5;(a,b,c,d,e);");
    readusertree(f, 1);
    readusertree(f, 1);  // the file stood right after the first tree's ";"
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(NewickReader, TreesAreCountedOutsideCommentsAndQuotes) {
    struct Case { std::string text; int trees; };
    // A semicolon counts when it ends a tree whose bracket has opened; one in free text before
    // that is ignored, and so is an apostrophe there. Unterminated comments and quotes swallow the
    // rest. A lone tree without its ";" counts as 0, whereas the same lack after a counted tree
    // stops the program, as tested further down.
    const Case cases[] = {
        {"", 0},
        {"(a,b,c);", 1},
        {"(a,b,c);\n(a,c,b);\n", 2},
        {"[;;](a,b,c)[x;y];[;]", 1},
        {"(a,'b;',c);('c;;', a, b);", 2},
        {"free text; with ';' (a,b,c);", 1},
        {"Joe's trees: (a,b,c); (b,c,a);", 2},
        {"(a,b,c)", 0},
        {"(a,b,c);[unterminated ; (a,b,c);", 1},
        {"(a,'b;c);", 0},
    };
    for (const auto& c : cases) {
        FILE* f = textfile(c.text);
        EXPECT_EQ(countusertrees(f), c.trees) << c.text;
        // Counting leaves the file at its start, so the same handle can then be used to read the
        // first tree.
        EXPECT_EQ(std::ftell(f), 0L) << c.text;
    }
    // Bytes that are no text, and a last tree that would be lost without its ";".
    struct Stop { std::string text; const char* message; };
    // The explicit size keeps the two NUL characters: eight of text and two more make 10. A plain
    // literal would end at the first NUL.
    const Stop stops[] = {{std::string("(a,b,c);\0\0", 10), "NUL character in tree"},
                          {"(a,b,c);\n(a,c,b)\n", "missing ';' or ',' in tree"}};
    throw_on_exit = true;
    for (const Stop& stop : stops) {
        testing::internal::CaptureStdout();
        // A count that returns normally leaves -1 here, and the check for status 1 fails.
        int status = -1;
        try {
            countusertrees(textfile(stop.text));
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), stopmessage(stop.message)) << stop.text;
        EXPECT_EQ(status, 1);
    }
}

TEST_F(NewickReader, ConsecutiveTreesWithLikelihoodComments) {
    setnames({"a", "b", "c", "d"});
    FILE* f = textfile("[ lh=-1234.567890 ](a:0.1,b:0.2,(c:0.3,d:0.4):0.5);\n"
                       "[ lh=-1240.000001 ](a:0.1,c:0.2,(b:0.3,d:0.4):0.5);\n");
    // The semicolon and bracket rules aside, the leading comment also holds digits and a point,
    // none of which may reach the tree text.
    readusertree(f, 1);
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(std::fgetc(f), '\n');  // the file stands right after the ";"
    // Only the address is kept, to tell a reused record from a new one.
    const Tree* first = Ctree.get();
    readusertree(f, 1);
    EXPECT_EQ(Ctree.get(), first);  // the record is reused
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"b", "d"}));
    // Leaves are indexed by the name table and not by reading order: c comes second in this tree
    // but stays at index 2, with 0.2 stored as 20.
    EXPECT_DOUBLE_EQ(Ctree->ebrnchp[2]->lengthext, 20);
}

TEST_F(NewickReader, LaterTreeWithoutLengthsInheritsNothing) {
    setnames({"a", "b", "c", "d", "e"});
    FILE* f = textfile("(a:0.1,b:0.2,((c:0.3,d:0.4)x:0.5,e:0.6):0.7);\n(a,c,(b,(d,e)));\n");
    readusertree(f, 1);
    EXPECT_EQ(Numibrnch, 2);
    // Inner branches are numbered as their brackets close, so (c,d)x comes before the larger group
    // around it.
    EXPECT_EQ(Ctree->ibrnchp[0]->label, "x");
    readusertree(f, 1);
    // The record is reused, so lengths and labels of the first tree would show through unless the
    // reader clears all nodes.
    for (const Node& node : Ctree->nodestore) {
        EXPECT_EQ(node.lengthset, 0);
        EXPECT_EQ(node.lengthext, 0.0);
        EXPECT_TRUE(node.label.empty());
    }
    // So every branch falls back to the lower bound, with one warning each.
    testing::internal::CaptureStderr();
    // Writes its result to Brnlength; the 0.001 expected below is that lower bound, although the
    // warning speaks of 0.0.
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    std::string expected;
    // Five leaf branches and two inner ones give seven identical lines.
    for (int b = 0; b < Numbrnch; b++) expected += "WARNING: no branchlength set, defaults to 0.0!!!\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    for (int b = 0; b < Numbrnch; b++) EXPECT_EQ(Brnlength[b], 0.001);
}

TEST_F(NewickReader, LessResolvedLaterTreeLeavesNoStaleLinks) {
    setnames({"a", "b", "c", "d", "e"});
    FILE* f = textfile("(a,b,((c,d),e));(a,b,c,d,e);");
    readusertree(f, 0);
    EXPECT_EQ(Numibrnch, 2);
    readusertree(f, 0);
    EXPECT_EQ(Numibrnch, 0);
    EXPECT_EQ(Numbrnch, 5);
    EXPECT_EQ(ring(Ctree->rootp).size(), 5u);
    // Runs over all slots of the record, not just the Numibrnch in use, which is now 0. Both ends
    // of an unused branch must have lost the ring links and leaf sets of the first tree.
    for (Node* lower : Ctree->ibrnchp) {
        EXPECT_EQ(lower->isop, nullptr);
        EXPECT_EQ(lower->kinp->isop, nullptr);
        EXPECT_TRUE(leafset(lower).empty());
    }
}

TEST_F(NewickReader, ReplacesATreeRecordOfAnotherKind) {
    setnames({"a", "b", "c", "d", "e"});
    // Starts from a quartet record with matching mode and species count, so the reader has to
    // notice that neither fits a tree of five taxa.
    Ctree = new_quartet(0, Seqpat);
    mlmode = 1;
    Numspc = 4;
    readusertree(textfile("(a,b,(c,(d,e)));"), 0);
    EXPECT_EQ(mlmode, 2);
    EXPECT_EQ(Numspc, 5);
    EXPECT_EQ(Ctree->ebrnchp.size(), 5u);
    EXPECT_EQ(Numibrnch, 2);
    // 2 * 5 - 3 = 7 branches, the most an unrooted tree of five taxa can have.
    EXPECT_EQ(Brnlength.size(), 7u);
    // A record made before the rate categories were set is made anew.
    const int savedcats = numcats;
    // numcats is global, so it is saved and put back at the end for the tests that follow. The
    // arrays checked below are sized by it, and a record made for another number of categories
    // would not fit.
    numcats = 3;
    readusertree(textfile("(a,b,(c,(d,e)));"), 0);
    EXPECT_EQ(Ctree->condlkl.rows(), 3u);
    EXPECT_EQ(Ctree->ibrnchp[0]->partials.planes(), 3u);
    numcats = savedcats;
}

TEST_F(NewickReader, FaultyTreesStopWithTheirMessage) {
    const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    // names sets the taxa of a case, as the same text can fail for different reasons: (a,b) with
    // two names has no unrooted form, with five it lacks sequences. Some texts appear with
    // usebranch 0 and 1, because a length that is dropped must be checked as strictly as one that
    // is kept.
    struct Case { std::string text; std::string reason; int usebranch; std::vector<std::string> names; };
    // Where a text holds a NUL character, the std::string gets an explicit size, since a plain
    // literal would be cut there and test something else.
    const Case cases[] = {
        {"(a,b);", "no unrooted tree", 0, {"a", "b"}},
        {"(a,b);", "sequences missing in tree", 0, five},  // checked before the size of the basal vertex
        {"((a,b,c,d));", "Only 1 OTU inside outer bracket in tree", 0, five},
        {"(a);", "Only 1 OTU inside outer bracket in tree", 0, five},
        {"(a,b,(c,d));", "sequences missing in tree", 0, five},
        {"(a,b,(c,a),d,e);", "multiple occurence of sequence 'a' in tree", 0, five},
        {"(a,b,(c,x),d,e);", "unknown sequence 'x' in tree", 0, five},
        {"(a,b,(c),d,e);", "only one OTU inside pair of brackets", 0, five},
        // A fourth taxon's tree has room for one inner vertex; x is never looked at.
        {"((a,b),(c,d),x);", "no unrooted tree", 0, {"a", "b", "c", "d"}},
        {"", "missing start bracket in tree", 0, five},
        {"no tree here [(a,b,c);]", "missing start bracket in tree", 0, five},
        {"(a,b,c,d,e", "no more characters in tree", 0, five},
        {"(a,b,c,d,e[x]", "no more characters in tree", 0, five},
        {"(a,b,c,d,e:0.1", "missing ';' or ',' in tree", 0, five},
        {"(a,b,c,d,e:0.1", "missing ';' or ',' in tree", 1, five},
        {"(a,b,c,[unterminated d,e);", "missing ';' or ',' in tree", 0, five},
        {"[unterminated (a,b,c,d,e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,(c,d)),e);", "brackets don't match in tree", 0, five},
        {"(a,b,(c,d,e);", "brackets don't match in tree", 0, five},
        {"(a:1e-5,b,c,d,e);", "unknown sequence '-5' in tree", 1, five},  // no exponents
        {"(a,b,c,d,(e", "no more characters in tree", 0, five},
        {"(a,b,c,d,(e)x", "no more characters in tree", 0, five},
        {std::string("(a,b\0,c,d,e);", 13), "NUL character in tree", 0, five},
        {std::string("(a,b,c,d,e:0.\0", 14) + "1);", "NUL character in tree", 1, five},
        {std::string("(a,b,c,d,e:0.\0", 14) + "1);", "NUL character in tree", 0, five},
        // A tree without its ";" never runs into the next one.
        {"(a,b,c,d,e)\n(a,b,c,d,e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,c,d,e)lab (a,b,c,d,e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,c,d,e)'lab'(a,b,c,d,e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,c,d,e):0.1\n(a,b,c,d,e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,(c,d)(e));", "missing ';' or ',' in tree", 0, five},
        {"(a,b(c,d),e);", "missing ';' or ',' in tree", 0, five},
        {"(a,b,c,d,e:0.1(a,b,c,d,e);", "missing ';' or ',' in tree", 1, five},
        {"(a,b,c,d,e:0.1;(a,b,c,d,e);", "brackets don't match in tree", 0, five},
        {"(a,b,c,d,e):1,2;", "brackets don't match in tree", 0, five},
        {"(a,b,c,d,e):1)", "brackets don't match in tree", 1, five},
        {"(a,b,c,d,e),x;", "brackets don't match in tree", 0, five},
        {"(a,b,c,d,e):1", "missing ';' or ',' in tree", 0, five},
        // Quoted names keep every character and must close.
        {"(a,b,c,'d,e);", "missing closing quote in tree", 0, five},
        {"(a,b,c,d,'x y');", "unknown sequence 'x y' in tree", 0, five},
        {"(a,b,c,d,'e''');", "unknown sequence 'e'' in tree", 0, five},
        // Control bytes are refused anywhere, also before the tree, in comments and in quotes.
        {"(a,b,\x01" "c,d,e);", "control character 1 in tree file", 0, five},
        {"\x1b(a,b,c,d,e);", "control character 27 in tree file", 0, five},
        {"[\x02](a,b,c,d,e);", "control character 2 in tree file", 0, five},
        {"(a,b,c,d,'e\x7f');", "control character 127 in tree file", 0, five},
        {std::string("\0\0\0(a,b,c,d,e);", 16), "NUL character in tree", 0, five},
    };
    for (const auto& c : cases) {
        setnames(c.names);
        // The case before stopped in the middle of a read and may have had another number of
        // names, so each case begins without a tree record.
        free_tree(Ctree);
        mlmode = 0;
        const auto [status, output] = readstopping(c.text, c.usebranch);
        EXPECT_EQ(status, 1) << c.text;
        EXPECT_EQ(output, stopmessage(c.reason)) << c.text;
    }
}

TEST_F(NewickReader, CompactTextEndingInsideTheTreeStops) {
    // Text read from a file always closes its outermost bracket before the ";", so these are
    // given to the builder directly.
    setnames({"a", "b", "c", "d", "e"});
    // constructtree is called without readusertree, so the record and Numspc have to be prepared
    // here.
    Ctree = new_tree(5, 0, Seqpat);
    Numspc = 5;
    for (const char* text : {"(a,b", "(a,b,(c,d", "(a,b,(c,d)", "(a,b,(c,d)lab", "(a,b,(c,(d,e)):"}) {
        throw_on_exit = true;
        int status = -1;
        testing::internal::CaptureStdout();
        try {
            // All texts use the same record, each starting on what the one before left half built.
            constructtree(*Ctree, text);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), stopmessage("unexpected end of tree")) << text;
        EXPECT_EQ(status, 1) << text;
    }
}

TEST_F(NewickReader, NameLongerThanAnyIdentifierIsShownCut) {
    setnames({"a", "b", "c", "d", "e"});
    // Far longer than the ten characters of an identifier; the message keeps 111 of them and marks
    // the cut with three dots.
    const std::string longname(300, 'x');
    const auto [status, output] = readstopping("(a,b,c,d," + longname + ");");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, stopmessage("unknown sequence '" + std::string(111, 'x') + "...' in tree"));
}

TEST_F(NewickReader, TreeTextLimitCountsEveryStoredCharacter) {
    setnames({"a", "b", "c"});  // buffer of 318: at most 316 characters
    // (a,b,c) has 7 characters; with 308 more and the ";" that is 316, the most that fits. The
    // label is stored in full here and cut to twenty later.
    readusertree(textfile("(a,b,c)" + std::string(308, 'x') + ";"), 0);
    EXPECT_EQ(Ctree->rootp->label, std::string(20, 'x'));

    // One character more makes 317 and must stop the program. The message repeats the text read so
    // far, which here is the whole tree.
    const std::string toolong = "(a,b,c)" + std::string(309, 'x') + ";";
    const auto [status, output] = readstopping(toolong);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, stopmessage("tree description too long") + ">>" + toolong + "<<\n\n\n");

    // Characters of a kept length count too.
    const std::string withlength = "(a:" + std::string(320, '1');
    const auto [status2, output2] = readstopping(withlength + ",b,c);", 1);
    EXPECT_EQ(status2, 1);
    EXPECT_EQ(output2, stopmessage("tree description too long") + ">>" + withlength.substr(0, 317) + "<<\n\n\n");
}

TEST_F(NewickReader, DeeplyNestedBracketsNeverOverflow) {
    setnames(200);  // text buffer of 21200 characters
    // One run of each with a few names stays near 20000 characters and fits the buffer, so those
    // cases reach the bracket checks; three opening runs, 30000 characters, go past its end.
    const std::string open(10000, '('), close(10000, ')');
    struct Case { std::string text; std::string reason; };
    const Case cases[] = {
        {open + "t0" + close + ";", "Only 1 OTU inside outer bracket in tree"},
        {open + "t0,t1" + close + ";", "Only 1 OTU inside outer bracket in tree"},
        {"(t0,t1," + open + "t2" + close + ");", "only one OTU inside pair of brackets"},
        {"(t0,t1," + open + "t2,t3" + close + ");", "only one OTU inside pair of brackets"},
        {open + "t0", "no more characters in tree"},
        {open + open + open, "tree description too long"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = readstopping(c.text);
        EXPECT_EQ(status, 1);
        // Compares the head of the output, because the message for too long a text goes on with
        // the text itself.
        EXPECT_EQ(output.substr(0, stopmessage(c.reason).size()), stopmessage(c.reason));
    }
}

TEST_F(NewickReader, DeepValidCaterpillar) {
    // (((t0,t1),t2) ... ,t198),t199): a rooted caterpillar nested 199 deep.
    const int n = 200;
    setnames(n);
    // n - 1 = 199 brackets open; the loop closes 198 of them, after t1 to t198, and the last line
    // adds t199 and closes the outermost.
    std::string text = std::string(n - 1, '(') + "t0";
    for (int i = 1; i < n - 1; i++) text += ",t" + std::to_string(i) + ")";
    text += ",t" + std::to_string(n - 1) + ");";
    readusertree(textfile(text), 0);
    // Opening the basal bifurcation costs one of the 198 inner groups, which leaves n - 3 = 197,
    // the most that 200 taxa allow.
    EXPECT_EQ(Numibrnch, n - 3);
    EXPECT_EQ(Numbrnch, 2 * n - 3);
    // The first vertex closed holds t0 and t1 once the basal bifurcation is dissolved.
    EXPECT_EQ(leafset(Ctree->ibrnchp[0]), (std::set<std::string>{"t0", "t1"}));
    // The last group closed holds t0 to t197, that is n - 2 = 198 leaves; t198 and t199 hang
    // directly on the basal vertex.
    EXPECT_EQ(leafset(Ctree->ibrnchp[n - 4]).size(), static_cast<std::size_t>(n - 2));
}

TEST(SreadEdgeLength, DecimalsPerHundredSites) {
    struct Case { const char* text; double value; char next; };
    // Values are multiplied by 100, and a leading colon is optional. Reading ends at the first
    // character that is no part of a plain decimal, so ":1e-5," gives 1, stored as 100, and stops
    // at the "e".
    const Case cases[] = {{":0.25,", 25, ','}, {"1.5)", 150, ')'}, {":-0.1,", -10, ','},
                          {":12", 1200, '\0'}, {":0.00001)", 0.001, ')'}, {":1e-5,", 100, 'e'}};
    for (const auto& c : cases) {
        const char* chp = c.text;
        // The pointer is moved past the number; the next check needs it where the call left it.
        EXPECT_DOUBLE_EQ(sreadedgelength(chp), c.value) << c.text;
        EXPECT_EQ(*chp, c.next) << c.text;
    }
}

// Clades of a Newick text with their lengths, read independently of the program's reader:
// every bracket pair except the outermost gives the set of leaf names inside it.
struct TextTree {
    // Keyed by the leaf names below a branch, so the comparison doesn't depend on the order in
    // which branches are numbered.
    std::map<std::set<std::string>, double> clades;
    std::map<std::string, double> leaves;
};

TextTree parsetext(const std::string& text) {
    TextTree result;
    // One set of leaf names per open bracket, the innermost last. A closing bracket hands its
    // names on to the bracket around it. The parser expects text without inner labels, quotes or
    // comments: a label after ")" would be entered as a leaf.
    std::vector<std::set<std::string>> stack;
    std::size_t i = 0;
    auto readlength = [&](double& target) {
        if (i < text.size() && text[i] == ':') {
            char* end;
            // Scales by 100 as the reader does. strtod also sets the end of the number, from which
            // parsing goes on; without a colon the target keeps its value.
            target = 100.0 * std::strtod(text.c_str() + i + 1, &end);
            i = end - text.c_str();
        }
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '(') {
            stack.emplace_back();
            i++;
        } else if (c == ')') {
            std::set<std::string> clade = stack.back();
            stack.pop_back();
            i++;
            // An empty stack means that the outermost bracket has closed, which belongs to no
            // branch.
            if (!stack.empty()) {
                stack.back().insert(clade.begin(), clade.end());
                // Indexing creates the entry even when no length follows, so the map's size is the
                // number of inner groups.
                readlength(result.clades[clade]);
            }
        } else if (c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else {
            std::string name;
            while (i < text.size() && std::string(",):;").find(text[i]) == std::string::npos) name += text[i++];
            stack.back().insert(name);
            readlength(result.leaves[name]);
        }
    }
    return result;
}

// The tree of each fixture alignment (sim12 is named after the tree it was simulated on).
class FixtureTrees : public NewickReader, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter selects both files: "sim12_true" reads trees/sim12_true.tre but takes its
    // names from alignments/sim12.phy. Names are set first, since the reader looks them up.
    void readfixture() {
        const std::string name = GetParam();
        const std::string alignment = name == "sim12_true" ? "sim12" : name;
        setnames(alignmentnames(fixture("alignments/" + alignment + ".phy")));
        text = readfile(fixture("trees/" + name + ".tre"));
        readusertree(textfile(text), 1);
    }
    // Kept so that a test can parse the same text a second time with parsetext.
    std::string text;
};

TEST_P(FixtureTrees, ReadTreeMatchesTheText) {
    readfixture();
    const TextTree expected = parsetext(text);
    ASSERT_EQ(expected.leaves.size(), static_cast<std::size_t>(Maxspc));

    // Holds as long as the fixture text is unrooted, since opening a basal bifurcation would leave
    // one group fewer than the text has.
    ASSERT_EQ(Numibrnch, static_cast<int>(expected.clades.size()));
    EXPECT_EQ(Numbrnch, Numibrnch + Maxspc);
    for (int k = 0; k < Numibrnch; k++) {
        // The set below the lower node must be the one inside the bracket, not its complement, so
        // this also checks which end of the branch is which.
        const auto clade = expected.clades.find(leafset(Ctree->ibrnchp[k]));
        ASSERT_NE(clade, expected.clades.end()) << k;
        EXPECT_NEAR(Ctree->ibrnchp[k]->lengthext, clade->second, 1e-9 * clade->second);
    }
    for (const auto& [leaf, length] : expected.leaves) {
        const Node* p = Ctree->ebrnchp[taxon(leaf)];
        EXPECT_EQ(p->lengthset, 1) << leaf;
        EXPECT_NEAR(p->lengthext, length, 1e-9 * length) << leaf;
    }
    // Every non-leaf node is in a ring of at least three; upper nodes sit nearer to rootp.
    for (const Node& node : Ctree->nodestore) {
        // Leaves have no ring and are passed over.
        if (node.isop == nullptr) continue;
        EXPECT_GE(ring(const_cast<Node*>(&node)).size(), 3u);
    }
}

// Distances along the tree between every pair of leaves, walking rings and branches.
std::vector<double> pathdistances(const Tree& tr, int numleaves) {
    // Pairs come in the order (1,0), (2,0), (2,1), (3,0) and so on, the order in which Distanvec
    // is filled from the result.
    std::vector<double> distances;
    for (int j = 1; j < numleaves; j++) {
        std::map<const Node*, double> reached;
        std::vector<const Node*> todo = {tr.ebrnchp[j]};
        reached[tr.ebrnchp[j]] = 0.0;
        while (!todo.empty()) {
            const Node* p = todo.back();
            todo.pop_back();
            const double here = reached[p];
            // Takes the length from whichever end has it set.
            const double across = p->lengthset ? p->lengthext : p->kinp->lengthext;
            // Going to kinp crosses the branch and adds its length; going to isop stays at the
            // same vertex and costs nothing.
            std::vector<std::pair<const Node*, double>> next = {{p->kinp, here + across}};
            if (p->isop) next.push_back({p->isop, here});
            // A tree has a single path between two nodes, so the first distance found is final and
            // no shorter one needs to be looked for.
            for (const auto& [q, d] : next)
                if (!reached.count(q)) {
                    reached[q] = d;
                    todo.push_back(q);
                }
        }
        // at() throws if a leaf was not reached, so a broken ring or link can't pass as a distance
        // of 0.
        for (int k = 0; k < j; k++) distances.push_back(reached.at(tr.ebrnchp[k]));
    }
    return distances;
}

TEST_P(FixtureTrees, LeastSquaresReproducesAdditiveDistances) {
    readfixture();
    const std::vector<double> d = pathdistances(*Ctree, Maxspc);
    ASSERT_EQ(d.size(), Distanvec.size());
    // The distances come from the tree itself, so a correct fit has to give back its branch
    // lengths.
    for (std::size_t p = 0; p < d.size(); p++) Distanvec[p] = d[p];
    lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    for (int b = 0; b < Numbrnch; b++) {
        // Branch numbers run through the leaf branches first and then the inner ones, so with 12
        // taxa branch 12 is ibrnchp[0].
        const Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        // Fitted lengths don't fall below 0.001, so shorter ones in the text are expected at that
        // bound.
        const double truth = std::max(0.001, lower->lengthext);
        EXPECT_NEAR(lower->length, truth, 1e-6 * truth + 1e-9) << b;
        EXPECT_EQ(lower->kinp->length, lower->length);
        EXPECT_EQ(Brnlength[b], lower->length);
    }
    // Exactly additive distances leave no residual beyond rounding and the small effect of the
    // lower bound.
    EXPECT_NEAR(Ctree->rssleast, 0.0, 1e-6);
}

// The same string names the tree file and, through the last argument, the test, so it must keep to
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Trees, FixtureTrees,
                         ::testing::Values("primates", "woodmouse", "lungfish", "sim12_true", "yeast",
                                           "chloroplast", "laurasiatherian", "laurasiatherian_ry"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zandel
