#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/alignment.h"
#include "puzzling/nexus.h"

namespace zandel {
namespace {

TEST(NexusTaxaBlock, ListsTheNamesUpToTheirFirstBlank) {
    const char* names[] = {"Homo sapie", "Pan       ", "Gorilla_go"};
    Maxspc = 3;
    Identif = new_cmatrix(3, 10);
    for (int i = 0; i < 3; i++) std::memcpy(Identif[i], names[i], 10);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    fprintfnexustaxablock(f, 3);
    std::rewind(f);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
    std::fclose(f);

    EXPECT_EQ(text,
              "BEGIN Taxa;\n"
              "  DIMENSIONS NTAX=3;\n"
              "  TAXLABELS\n"
              "    [1] Homo\n"
              "    [2] Pan\n"
              "    [3] Gorilla_go\n"
              "  ;\n"
              "END; [Taxa]\n");
    Identif = cmatrix();
    Maxspc = 0;
}

}  // namespace
}  // namespace zandel
