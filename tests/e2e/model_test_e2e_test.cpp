// The model test (-modeltest) against IQ-TREE's ModelFinder restricted to the same candidates on
// the same tree (tests/fixtures/modeltest, made by make_fixtures.py): every candidate's
// log-likelihood, its free parameters and the best model by each criterion; the table does not
// depend on the number of threads; the run record with the model test follows the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/python_tools.h"

namespace zandel::e2e {
namespace {

const std::string fixtures = std::string(ZANDEL_FIXTURES) + "/modeltest/";

std::string readtext(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct reference {
    int df = 0;
    double fitted = 0.0;  // the candidate fitted alone on the tree (ModelFinder may stop short)
};

struct references {
    std::map<std::string, reference> models;
    std::map<std::string, std::string> best;  // best_AIC, best_AICc, best_BIC
};

references readreferences(const std::string& name) {
    references r;
    std::istringstream in(readtext(fixtures + name + ".iqtree.tsv"));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string f; std::getline(words, f, '\t');) fields.push_back(f);
        if (fields.size() == 5) r.models[fields[0]] = {std::stoi(fields[2]), std::stod(fields[4])};
        if (fields.size() == 2) r.best[fields[0]] = fields[1];
    }
    return r;
}

struct tablerow {
    double loglikelihood;
    int freeparameters;
};

// The rows of the table in PREFIX.modeltest, in their order.
std::vector<std::pair<std::string, tablerow>> tablerows(const std::string& text) {
    static const std::regex row(R"(^(\S+)\s+(-[0-9]+\.[0-9]+)\s+([0-9]+)\s+-?[0-9])");
    std::vector<std::pair<std::string, tablerow>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) rows.push_back({m[1], {std::stod(m[2]), std::stoi(m[3])}});
    }
    return rows;
}

std::string bestby(const std::string& text, const std::string& criterion) {
    std::smatch m;
    const std::regex best("Best model by " + criterion + ":\\s+(\\S+)");
    return std::regex_search(text, m, best) ? std::string(m[1]) : std::string();
}

// The topology of a Newick text: the lengths removed.
std::string topology(const std::string& newick) {
    std::string text = std::regex_replace(newick, std::regex(":[0-9.eE+-]+"), "");
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               text.end());
    return text;
}

std::string lastline(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

class ModelTestAgainstIqtree : public ::testing::TestWithParam<const char*> {};

TEST_P(ModelTestAgainstIqtree, SameLikelihoodsParametersAndBestModels) {
    const std::string name = GetParam();
    RunDirectory dir;
    dir.copyfile(fixtures + name + ".phy", "data.phy");
    const RunResult r = runzandel(dir, {"-batch", "-modeltest", "-threads=2", "data.phy"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(dir.contains("data.phy.modeltest"));
    const std::string table = dir.readfile("data.phy.modeltest");
    // The references were computed on the tree the model test fits on.
    EXPECT_EQ(topology(lastline(table)), topology(readtext(fixtures + name + ".nj.tre")));

    const references ref = readreferences(name);
    const auto rows = tablerows(table);
    ASSERT_EQ(rows.size(), ref.models.size());
    for (std::size_t i = 0; i < rows.size(); i++) {
        const auto& [model, row] = rows[i];
        ASSERT_EQ(ref.models.count(model), 1u) << model;
        EXPECT_NEAR(row.loglikelihood, ref.models.at(model).fitted, 0.05) << model;
        EXPECT_EQ(row.freeparameters, ref.models.at(model).df) << model;
    }
    EXPECT_EQ(bestby(table, "AIC"), ref.best.at("best_AIC"));
    EXPECT_EQ(bestby(table, "AICc"), ref.best.at("best_AICc"));
    EXPECT_EQ(bestby(table, "BIC"), ref.best.at("best_BIC"));
    // The console shows the same table.
    EXPECT_NE(r.out.find("Best model by BIC:  " + ref.best.at("best_BIC")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Alignments, ModelTestAgainstIqtree,
                         ::testing::Values("sim12", "primates", "chloroplast6x200"));

TEST(ModelTest, OneAndFourThreadsGiveTheSameTable) {
    std::string tables[2];
    const char* threads[] = {"-threads=1", "-threads=4"};
    for (int i = 0; i < 2; i++) {
        RunDirectory dir;
        dir.copyfile(fixtures + "primates.phy", "data.phy");
        const RunResult r = runzandel(dir, {"-batch", "-modeltest", threads[i], "data.phy"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        tables[i] = dir.readfile("data.phy.modeltest");
    }
    EXPECT_FALSE(tablerows(tables[0]).empty());
    EXPECT_EQ(tables[0], tables[1]);
}

TEST(ModelTest, RecordHoldsTheTableAndFollowsTheSchema) {
    RunDirectory dir;
    dir.copyfile(fixtures + "primates.phy", "data.phy");
    const RunResult r = runzandel(dir, {"-batch", "-modeltest", "-json", "data.phy"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectvalidrecord(dir, "data.phy.json");
    const nlohmann::json record = readrecord(dir, "data.phy.json");
    EXPECT_EQ(record["analysis"], "model test");
    const nlohmann::json& test = record["model_test"];
    const auto rows = tablerows(dir.readfile("data.phy.modeltest"));
    ASSERT_EQ(test["candidates"].size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(test["candidates"][i]["model"], rows[i].first);
        EXPECT_NEAR(test["candidates"][i]["log_likelihood"].get<double>(), rows[i].second.loglikelihood, 0.001);
    }
    EXPECT_EQ(test["best"]["bic"], bestby(dir.readfile("data.phy.modeltest"), "BIC"));
    EXPECT_TRUE(test["continued_with"].is_null());
    // No analysis ran: no report file, no distance file.
    EXPECT_FALSE(dir.contains("data.phy.zandel"));
}

// -modeltest=continue: the analysis (here the distances) runs with the best model by BIC, whose
// parameters are estimated anew; the report names it and the record says so.
TEST(ModelTest, ContinueRunsTheAnalysisWithTheBestModel) {
    RunDirectory dir;
    dir.copyfile(fixtures + "primates.phy", "data.phy");
    const RunResult r = runzandel(dir, {"-batch", "-modeltest=continue", "-analysis=distances", "-json", "data.phy"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string best = bestby(dir.readfile("data.phy.modeltest"), "BIC");
    ASSERT_EQ(best, readreferences("primates").best.at("best_BIC"));  // HKY+G4
    const nlohmann::json record = readrecord(dir, "data.phy.json");
    EXPECT_EQ(record["model_test"]["continued_with"], best);
    EXPECT_EQ(record["model"]["name"], "HKY");
    EXPECT_EQ(record["model"]["rate_heterogeneity"]["gamma_categories"], 4);
    EXPECT_TRUE(record["model"]["rate_heterogeneity"]["alpha"]["estimated"].get<bool>());
    EXPECT_TRUE(dir.contains("data.phy.zandel"));
    EXPECT_TRUE(dir.contains("data.phy.dist"));
}

TEST(ModelTest, UnknownValueStopsTheRun) {
    RunDirectory dir;
    dir.copyfile(fixtures + "primates.phy", "data.phy");
    const RunResult r = runzandel(dir, {"-batch", "-modeltest=maybe", "data.phy"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-modeltest=maybe"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zandel::e2e
