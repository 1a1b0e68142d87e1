// Reader of user trees in Newick notation into the tree under work Ctree.
//
// Accepted: tree = "(" element ("," element)* ")" [label] [":" length] ";" with element = name
// [":" length] or "(" element ("," element)+ ")" [label] [":" length]. Text before the first "("
// is ignored, comments in square brackets and white space are removed, a rooted tree is unrooted
// by dissolving its basal bifurcation, and the length of the root is dropped with a note on
// standard error. A name or label may stand in single quotes, a quote inside doubled; it then
// keeps every character. Lengths are decimal numbers without exponent, stored per 100 sites.
// Control bytes are refused anywhere in the file. Every error in a tree ends the program with its
// own message and status 1.
#pragma once

#include <cstdio>
#include <string>

#include "likelihood/tree.h"
#include "util/arrays.h"

namespace zandel {

inline bool rootlengthnoted = false;  // the note on a dropped root length has been printed in this run
inline thread_local ivector usedtaxa;  // Maxspc: 1 for each sequence already placed in the tree being read

// Reads the next tree of ifp into Ctree, first making Ctree a user tree of Maxspc leaves when it
// holds another kind of tree (mlmode 2 afterwards). usebranch: keep the branch lengths.
void readusertree(FILE* ifp, int usebranch);

// Reads, unroots and builds one tree from itfp into Ctree.
void makeusertree(FILE* itfp, int usebranchlen);

// The size of the buffer of one tree's compact text: 106 characters per sequence, and for every
// full name longer than an identifier the room it takes quoted with each character doubled.
int treetextlimit();

// Reads one tree from itfp into tr as compact text ending with ";": comments and white space
// removed, lengths kept only with usebranch. At most maxlen - 2 characters are accepted.
void getusertree(FILE* itfp, std::string& tr, int maxlen, int usebranch);

// The number of trees in the user tree file as the reader finds them: each ";" that ends a text
// begun by "(", outside comments and quoted names. A control byte stops the program, and so does
// a "(" after the last ";" (a last tree without its ";", which would be lost). The file is
// rewound.
int countusertrees(FILE* fp);

// When ci is "[", discards the comment and any directly following ones; ci receives the first
// character after them.
void fremovecomment(FILE* itfp, int& ci);

// Rewrites the compact text so that the outermost bracket holds at least three elements.
void removebasalbif(std::string& strtree);

// Builds tr from the compact text: rings, rootp, internal branches with their leaf sets, labels
// and user lengths, Numibrnch and Numbrnch. Flags, lengths and labels of an earlier tree in the
// same record are cleared first.
void constructtree(Tree& tr, const char* strtree);

// Reads one element starting at the separator before it and returns the node that represents it
// in its parent's ring; ninode counts the inner vertices built so far. Nested brackets are read
// with an explicit stack, so the depth of the text is limited only by its length.
Node* internalnode(Tree& tr, const char*& chp, int& ninode);

// Reads a length (after an optional ":") and returns it per 100 sites; chp ends on the first
// character that is not a digit, "." or "-".
double sreadedgelength(const char*& chp);

}  // namespace zandel
