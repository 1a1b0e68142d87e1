// The full names of the sequences and the 10-character identifiers that stand for them where the
// program prints identifiers (report tables, the distance matrix). Full names longer than 10
// characters, or not unique in their first 10, get identifiers of their own; the translation
// table maps each identifier back to its name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "util/arrays.h"

namespace zandel {

// Full name of every sequence as the alignment file gives it (Maxspc entries once read).
inline std::vector<std::string> Seqname;

// The full name of sequence t; the identifier up to its first blank when no full names are known.
std::string sequencename(int t);

// Unique identifiers of 10 characters (blank-padded) for the given names: a name that fits and is
// unique in its first 10 characters keeps them (blanks become "_"); names that agree in their first
// 10 characters end in a number that makes each identifier unique.
std::vector<std::string> makeidentifiers(const std::vector<std::string>& names);

// True when some identifier differs from its full name, so that a translation table is needed.
bool identifiersdifferfromnames();

// The translation table: one line per sequence, the identifier padded to 10 characters, two
// blanks and the full name.
void fprintftranslationtable(FILE* fp);

}  // namespace zandel
