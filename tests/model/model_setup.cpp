/*
 * Reads an amino-acid fixture into a triangle and a frequency row, and builds a normalised
 * frequency vector. A wrong row count records a test failure but still returns an empty
 * AminoAcidFile, so a caller must check sizes before indexing.
 */
#include "model/model_setup.h"

#include <fstream>
#include <sstream>

namespace zandel::testing_model {

AminoAcidFile readaminoacidfile(const std::string& name) {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/aamodels/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<double> row;
        double v;
        while (fields >> v) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    AminoAcidFile file;
    EXPECT_EQ(rows.size(), 20u) << name;
    if (rows.size() != 20) return file;
    // The empty row keeps lower[i] aligned with state i.
    file.lower.push_back({});
    for (int i = 0; i < 19; i++) {
        EXPECT_EQ(rows[i].size(), static_cast<std::size_t>(i + 1)) << name;
        file.lower.push_back(rows[i]);
    }
    file.frequencies = rows[19];
    return file;
}

std::vector<double> unevenaminoacidfrequencies() {
    std::vector<double> f(20);
    double sum = 0.0;
    // Raw weights run from 1.0 to 2.0.
    for (int i = 0; i < 20; i++) sum += f[i] = 1.0 + 0.1 * ((i * 7) % 11);
    for (double& v : f) v /= sum;
    return f;
}

}  // namespace zandel::testing_model
