// Test support: the nodes of one vertex of a tree record.
#pragma once

#include <vector>

#include "likelihood/tree.h"

namespace zandel::testsupport {

// The nodes of the ring that p belongs to, in ring order starting at p. A broken ring (an isop
// that is null or never leads back to p) ends the list after at most 10000 nodes, so the test
// that looks at it fails instead of hanging.
inline std::vector<Node*> ring(Node* p) {
    std::vector<Node*> nodes;
    Node* q = p;
    do {
        nodes.push_back(q);
        q = q->isop;
    } while (q != nullptr && q != p && nodes.size() < 10000);
    return nodes;
}

}  // namespace zandel::testsupport
