// Test support for the likelihood engine: real data and models set up in-process, the reference
// table of log-likelihoods, and an independent log-space pruning computation that cannot
// underflow, to compare the engine with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "data/reader_helpers.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/model_setup.h"
#include "model/rates.h"
#include "run/settings.h"
#include "usertrees/newick.h"

namespace zandel::testing_engine {

// One row of tests/fixtures/reference/likelihoods.tsv, fields by column name.
struct ReferenceRow {
    std::map<std::string, std::string> field;
    const std::string& operator[](const std::string& name) const { return field.at(name); }
    bool has(const std::string& name) const { return !field.at(name).empty(); }
    double number(const std::string& name) const { return std::stod(field.at(name)); }
};

inline std::vector<std::string> splitfields(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, sep)) out.push_back(item);
    if (!line.empty() && line.back() == sep) out.push_back("");
    return out;
}

// The rows of a tab-separated fixture table with a header line of column names.
inline std::vector<ReferenceRow> tablerows(const std::string& relative) {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/" + relative);
    EXPECT_TRUE(in.good());
    std::string line;
    auto nextline = [&] {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the table has DOS line ends
        return true;
    };
    nextline();
    const std::vector<std::string> names = splitfields(line, '\t');
    std::vector<ReferenceRow> rows;
    while (nextline()) {
        if (line.empty()) continue;
        std::vector<std::string> values = splitfields(line, '\t');
        values.resize(names.size());
        ReferenceRow row;
        for (std::size_t i = 0; i < names.size(); i++) row.field[names[i]] = values[i];
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<ReferenceRow> referencerows() { return tablerows("reference/likelihoods.tsv"); }

inline std::string rowsummary(const ReferenceRow& r) { return r["id"]; }

// Saves and restores the program-wide state that the likelihood tests set.
class EngineTest : public testing_model::ModelTest {
protected:
    void TearDown() override {
        free_tree(Ctree);
        mlmode = 0;
        Numspc = Numbrnch = Numibrnch = 0;
        Seqpat = cmatrix();
        Weight = ivector();
        constpat = ivector();
        Alias = ivector();
        Numptrn = 0;
        Rates = dvector();
        Distanmat = dmatrix();
        condlklscale = dvector();
        ModelTest::TearDown();
    }

    // Codes the characters in Seqchars under data type datatype and forms the site patterns with
    // the state frequencies estimated from the data.
    static void codeandcompress(int datatype) {
        data_optn = datatype;
        nuc_optn = 1;
        SH_optn = 0;
        translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
        tpmradix = gettpmradix();
        estimatebasefreqs();
        evaluateseqs();
    }

    // Reads the fixture alignment through the program's reader and codes it.
    static void readalignment(const std::string& name, int datatype) {
        const auto r = testing_data::readtext(testing_data::fixturefile("alignments/" + name + ".phy"));
        ASSERT_FALSE(r.stopped) << name << r.output;
        codeandcompress(datatype);
    }

    // Rate heterogeneity: Gamma with shape alpha (0 = none) in cats categories, fraction pinv of
    // invariable sites; then the category rates and this thread's transition matrix buffer.
    static void setrates(double alpha, int cats, double pinv) {
        fracinv = pinv;
        if (alpha > 0.0) {
            numcats = cats;
            Geta = 1.0 / (alpha + 1.0);
            rhetmode = pinv > 0.0 ? 3 : 1;
        } else {
            numcats = 1;
            rhetmode = pinv > 0.0 ? 2 : 0;
        }
        updaterates();
        allocltprobr();
    }

    // The eigen system of the model selected by the settings, for the current Freqtpm.
    static void buildmodel() {
        alloceigensystem();
        tranprobmat();
    }

    // HKY (ts 2), TN (ts 2, yr 1) or GTR (all rates 1) on the coded data with the given rates, the engine started and
    // the distances refined, as the run does before the parameter estimation.
    static void startnucleotidemodel(const std::string& model, double alpha, int cats, double pinv) {
        clearaminoacidmodel();
        HKY_optn = model == "HKY";
        TN_optn = model == "TN";
        GTR_optn = model == "GTR";
        if (GTR_optn) GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
        TSparam = 2.0;
        YRparam = 1.0;
        buildmodel();
        setrates(alpha, cats, pinv);
        mlstart();
        computedistan();
    }

    // Sets data, model and rates of a reference row; the frequencies come from the data.
    static void setupreference(const ReferenceRow& row) {
        const std::string kind = row["kind"];
        const int datatype = kind == "dna" ? 0 : kind == "aa" ? 1 : 2;
        readalignment(row["data"], datatype);
        clearaminoacidmodel();
        HKY_optn = TN_optn = GTR_optn = 0;
        const std::string model = row["model"];
        if (model == "HKY") {
            HKY_optn = 1;
            TSparam = row.number("ts");
            YRparam = 1.0;
        } else if (model == "TN") {
            TN_optn = 1;
            TSparam = row.number("ts");
            YRparam = row.number("yr");
        } else if (model == "GTR") {
            GTR_optn = 1;
            const std::vector<std::string> r = splitfields(row["rates"], ',');
            GTR_ACrate = std::stod(r[0]);
            GTR_AGrate = std::stod(r[1]);
            GTR_ATrate = std::stod(r[2]);
            GTR_CGrate = std::stod(r[3]);
            GTR_CTrate = std::stod(r[4]);
            GTR_GTrate = std::stod(r[5]);
        } else if (model == "JTT") {
            Jtt_optn = 1;
        } else if (model == "WAG") {
            wag_optn = 1;
        } else if (model == "Dayhoff") {
            Dayhf_optn = 1;
        } else if (model == "mtREV24") {
            mtrev_optn = 1;
        } else if (model == "cpREV45") {
            cprev_optn = 1;
        } else if (model == "BLOSUM62") {
            blosum62_optn = 1;
        } else if (model == "VT") {
            vtmv_optn = 1;
        } else {
            ASSERT_EQ(model, "two-state");
        }
        // The reference frequencies were estimated from the same data.
        const std::vector<std::string> f = splitfields(row["frequencies"], ',');
        ASSERT_EQ(f.size(), Freqtpm.size()) << row["id"];
        for (std::size_t i = 0; i < f.size(); i++) ASSERT_NEAR(Freqtpm[i], std::stod(f[i]), 1e-12) << row["id"];
        buildmodel();
        setrates(row.has("alpha") ? row.number("alpha") : 0.0, row.has("cats") ? std::stoi(row["cats"]) : 1,
                 row.has("pinv") ? row.number("pinv") : 0.0);
    }

    // HKY with the given transition/transversion parameter, uniform rates and the frequencies of
    // the data already coded, with the ML distances of the sequences in Distanmat.
    static void hkywithdistances(double ts) {
        clearaminoacidmodel();
        HKY_optn = 1;
        TN_optn = GTR_optn = 0;
        TSparam = ts;
        YRparam = 1.0;
        buildmodel();
        setrates(0.0, 1, 0.0);
        Distanmat = new_dmatrix(Maxspc, Maxspc);
        initdistan();
        computedistan();
    }

    // Reads the first tree of a Newick text into Ctree as a user tree, with its branch lengths.
    static void readtreetext(const std::string& text) {
        FILE* fp = std::tmpfile();
        ASSERT_NE(fp, nullptr);
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
        readusertree(fp, 1);
        std::fclose(fp);
    }
    static void readtreefile(const std::string& name) {
        readtreetext(testing_data::fixturefile("trees/" + name));
    }

};

// ---------------------------------------------------------------------------------------------
// Independent reference: the tree as a plain graph, evaluated by pruning in log space.

struct Graph {
    std::vector<std::vector<std::pair<int, double>>> adj;  // neighbours and branch lengths
    std::vector<const char*> row;                          // pattern row of a leaf vertex, else null
};

// The vertices and branches of a tree record: leaves first (by taxon), then one vertex per ring.
inline Graph graphof(const Tree& tr, int numspc, int numibrnch, int clock = 0) {
    Graph g;
    std::map<const Node*, int> vertex;
    for (int i = 0; i < numspc; i++) {
        vertex[tr.ebrnchp[i]] = i;
        g.row.push_back(tr.ebrnchp[i]->eprob);
    }
    auto ringvertex = [&](const Node* p) {
        auto found = vertex.find(p);
        if (found != vertex.end()) return found->second;
        const int v = static_cast<int>(g.row.size());
        g.row.push_back(nullptr);
        const Node* q = p;
        do {
            vertex[q] = v;
            q = q->isop;
        } while (q != p);
        return v;
    };
    g.adj.resize(numspc + 2 * numibrnch + 2);
    auto addbranch = [&](const Node* lower) {
        const int a = lower->isop ? ringvertex(lower) : vertex.at(lower);
        const int b = ringvertex(lower->kinp);
        const double len = clock ? lower->lengthc : lower->length;
        g.adj[a].push_back({b, len});
        g.adj[b].push_back({a, len});
    };
    for (int i = 0; i < numspc; i++) addbranch(tr.ebrnchp[i]);
    for (int j = 0; j < numibrnch; j++) addbranch(tr.ibrnchp[j]);
    g.adj.resize(g.row.size());
    return g;
}

inline double logsumexp(const std::vector<double>& v) {
    double top = -std::numeric_limits<double>::infinity();
    for (double x : v) top = std::max(top, x);
    if (top == -std::numeric_limits<double>::infinity()) return top;
    double sum = 0.0;
    for (double x : v) sum += std::exp(x - top);
    return top + std::log(sum);
}

// Log-space pruning over the graph, one pattern and one rate at a time.
class LogSpaceLikelihood {
public:
    explicit LogSpaceLikelihood(const Graph& g) : g_(g), n_(tpmradix) {}

    // ln L_s of every pattern: mixture over the rate categories plus the invariable part.
    std::vector<double> patterns() {
        std::vector<double> out;
        const int root = static_cast<int>(g_.row.size()) - 1;  // an inner vertex
        for (int s = 0; s < Numptrn; s++) {
            std::vector<double> terms;
            for (int c = 0; c < numcats; c++) {
                rate_ = Rates[c];
                const std::vector<double> lp = lnsub(root, -1, s);
                std::vector<double> byroot(n_);
                for (int k = 0; k < n_; k++) byroot[k] = std::log(Freqtpm[k]) + lp[k];
                terms.push_back(std::log((1.0 - fracinv) / numcats) + logsumexp(byroot));
            }
            if (constpat[s] == 1 && fracinv > 0.0)
                terms.push_back(std::log(fracinv * Freqtpm[static_cast<unsigned char>(Seqpat[0][s])]));
            out.push_back(logsumexp(terms));
        }
        return out;
    }
    double total() {
        const std::vector<double> p = patterns();
        double sum = 0.0;
        for (int s = 0; s < Numptrn; s++) sum += Weight[s] * p[s];
        return sum;
    }

private:
    // ln of the conditional likelihoods at vertex v of the part of the tree away from parent.
    std::vector<double> lnsub(int v, int parent, int s) {
        std::vector<double> out(n_, 0.0);
        if (g_.row[v] != nullptr) {
            const int x = static_cast<unsigned char>(g_.row[v][s]);
            if (x < n_)
                for (int k = 0; k < n_; k++) out[k] = k == x ? 0.0 : -std::numeric_limits<double>::infinity();
            return out;
        }
        for (const auto& [u, len] : g_.adj[v]) {
            if (u == parent) continue;
            const std::vector<double> child = lnsub(u, v, s);
            std::vector<double> p(n_ * n_);
            tprobmtrx(len * rate_, p.data());
            for (int k = 0; k < n_; k++) {
                std::vector<double> terms(n_);
                for (int m = 0; m < n_; m++) terms[m] = std::log(p[k * n_ + m]) + child[m];
                out[k] += logsumexp(terms);
            }
        }
        return out;
    }

    const Graph& g_;
    int n_;
    double rate_ = 1.0;
};

// Walks Ctree in the order of optlkl, with the partials of both sides of every branch in place,
// and compares the branch evaluation in the eigenbasis with the direct one through the transition
// matrices at lengths across the whole range, to 1e-10 relative.
inline void comparebranchlengths(const BranchSides& sides, int branch) {
    const bool internal = sides.partialj != nullptr;
    for (double arc : {0.001, 0.37, 4.0, 31.5, 250.0, 900.0}) {
        const double expected = internal ? intlkl(sides, arc) : extlkl(sides, arc);
        const double eigen = eigenbranchlkl(arc);
        EXPECT_NEAR(eigen, expected, 1e-10 * std::fabs(expected)) << "branch " << branch << " length " << arc;
    }
}

inline void compareeverybranch() {
    initpartials(*Ctree, 0);
    Node* p = Ctree->rootp;
    Node* q = p;
    int branches = 0;
    do {
        q = q->isop->kinp;
        productpartials(q->kinp->isop);
        if (q->isop == nullptr) {
            q = q->kinp;
            const BranchSides sides = branchsides(q);
            EXPECT_EQ(sides.partialj, nullptr);
            EXPECT_EQ(sides.seqchi, q->kinp->eprob);
            projectbranch(sides);
            comparebranchlengths(sides, q->number);
            partialsexternal(q, 0);
            branches++;
        } else {
            if (q->descen == 0) {
                const BranchSides sides = branchsides(q);
                EXPECT_EQ(sides.partialj, q->kinp->isop);
                projectbranch(sides);
                comparebranchlengths(sides, Numspc + q->number);
                branches++;
            }
            partialsinternal(q, 0);
        }
    } while (q != p);
    EXPECT_EQ(branches, Numbrnch);
}

}  // namespace zandel::testing_engine
