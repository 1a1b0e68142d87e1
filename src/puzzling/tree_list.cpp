/*
 * Turns each puzzling-step tree into a string that depends only on its topology, and tallies equal
 * strings in a map that is later written by frequency. The calls build on each other: initctree
 * supplies the array, copytree fills it, sortctree swaps children into order, and sprintfctree
 * reads the result, giving the key for addtree2list. Nodes are joined by pairs of slots holding
 * each other's address, so the walk can start at taxon 0 whichever leaf was the root. The array
 * layout relies on a tree of all Maxspc taxa.
 */
#include "puzzling/tree_list.h"

#include <algorithm>
#include <cctype>

#include "data/alignment.h"
#include "usertrees/newick_names.h"

namespace zandel {

ctree initctree() {
    ctree ct(8 * static_cast<std::size_t>(Maxspc), "snodes in copytree");
    std::fill(ct.begin(), ct.end(), -1);
    return ct;
}

void freectree(ctree& ct) { free_array(ct); }

namespace {

// State of one copy. Leaf and inner nodes are numbered from separate counters, so that a node
// number below Maxspc means a leaf.
struct ctreecopy {
    ctree& ct;
    const pstree& tree;
    int nextleafnode;
    int nextinnernode;
};

void link(ctree& ct, int a, int b) {
    ct[a] = b;
    ct[b] = a;
}

// Copies the subtree below edge e into a new node linked by its first slot to parentslot.
void copysubtree(ctreecopy& c, int e, int parentslot) {
    const ONEEDGE& edge = c.tree.edge[e];
    if (edge.downleft == noedge) {
        const int node = c.nextleafnode++;
        link(c.ct, ct_1stedge(node), parentslot);
        c.ct[ct_sortkeyaddr(ct_1stedge(node))] = edge.taxon;
        return;
    }
    const int node = c.nextinnernode++;
    link(c.ct, ct_1stedge(node), parentslot);
    copysubtree(c, edge.downleft, ct_2ndedge(node));
    copysubtree(c, edge.downright, ct_3rdedge(node));
}

// Sorts the subtree entered through slot addr; returns its smallest taxon.
int sortsubtree(ctree& ct, int addr) {
    const int node = ct_addr2node(addr);
    if (ct_isleaf(ct, node)) return ct[ct_sortkeyaddr(addr)];
    // The two slots after the entry slot, taken cyclically, lead to the children: entering by slot
    // 2 of a node gives slots 0 and 1.
    const int s1 = ct_nextedgeaddr(addr);
    const int s2 = ct_nextedgeaddr(s1);
    const int c1 = sortsubtree(ct, ct[s1]);
    const int c2 = sortsubtree(ct, ct[s2]);
    // Swapping relinks both ends, so the two subtrees keep their inner order and only trade
    // places; with smallest taxa 4 and 2, the child holding 2 moves to s1.
    if (c2 < c1) {
        const int far1 = ct[s1], far2 = ct[s2];
        link(ct, s1, far2);
        link(ct, s2, far1);
    }
    const int key = std::min(c1, c2);
    ct[ct_sortkeyaddr(addr)] = key;
    return key;
}

void printsubtree(const ctree& ct, int addr, std::string& out) {
    const int node = ct_addr2node(addr);
    if (ct_isleaf(ct, node)) {
        out += std::to_string(ct[ct_sortkeyaddr(addr)] + 1);
        return;
    }
    const int s1 = ct_nextedgeaddr(addr);
    out += '(';
    printsubtree(ct, ct[s1], out);
    out += ',';
    printsubtree(ct, ct[ct_nextedgeaddr(s1)], out);
    out += ')';
}

// The leaf node holding taxon 0.
int leafoftaxonzero(const ctree& ct) {
    // Only leaf nodes are scanned, because the sort key of an inner node is a subtree minimum and
    // not its own taxon.
    for (int node = 0; node < Maxspc; node++)
        if (ct[ct_sortkeyaddr(ct_1stedge(node))] == 0) return node;
    return 0;
}

}  // namespace

void copytree(ctree& ct, const pstree& tree) {
    const int n = Maxspc;
    // Node n is the inner node next to the root leaf. Its other two slots take the root edge's
    // children, so the copy continues with leaf 1 and inner node n + 1.
    link(ct, ct_1stedge(0), ct_1stedge(n));
    ct[ct_sortkeyaddr(0)] = tree.rootleaf;
    ctreecopy c{ct, tree, 1, n + 1};
    const ONEEDGE& root = tree.edge[tree.edgeofleaf[tree.rootleaf]];
    copysubtree(c, root.downleft, ct_2ndedge(n));
    copysubtree(c, root.downright, ct_3rdedge(n));
}

void sortctree(ctree& ct) {
    const int leaf = leafoftaxonzero(ct);
    sortsubtree(ct, ct[ct_1stedge(leaf)]);
}

std::string sprintfctree(const ctree& ct, int strglen) {
    const int leaf = leafoftaxonzero(ct);
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max(strglen, 0)));
    // For four taxa with 0 and 1 split from 2 and 3, the result is (1,(2,(3,4)));
    out += '(';
    out += std::to_string(ct[ct_sortkeyaddr(ct_1stedge(leaf))] + 1);
    out += ',';
    printsubtree(ct, ct[ct_1stedge(leaf)], out);
    out += ");";
    return out;
}

treelistitemtype* addtree2list(std::string& tree, int numtrees, treelist& list, int& numitems, int& numsum) {
    auto found = list.find(tree);
    if (found != list.end()) {
        tree.clear();
        found->second.count += numtrees;
        numsum += numtrees;
        return &found->second;
    }
    treelistitemtype item;
    item.count = numtrees;
    item.id = numitems;
    item.idx = itemcount++;
    // This copy has to come before the string is moved into the key.
    item.tree = tree;
    auto inserted = list.emplace(std::move(tree), std::move(item)).first;
    tree.clear();
    numitems += 1;
    numsum += numtrees;
    // Map entries stay in place, so the pointer survives later additions until the list is
    // cleared.
    return &inserted->second;
}

std::vector<const treelistitemtype*> sortbynum(const treelist& list) {
    if (list.empty()) std::fprintf(stderr, "Grrrrrrrrr>>>>\n");
    std::vector<const treelistitemtype*> order;
    order.reserve(list.size());
    for (const auto& entry : list) order.push_back(&entry.second);
    // Stability keeps equal counts in the map's key order.
    std::stable_sort(order.begin(), order.end(),
                     [](const treelistitemtype* a, const treelistitemtype* b) { return a->count > b->count; });
    return order;
}

void freetreelist(treelist& list, int& numitems, int& numsum) {
    list.clear();
    numitems = 0;
    numsum = 0;
}

void fprintffullpstree(FILE* outf, const std::string& treestr) {
    for (std::size_t i = 0; i < treestr.size();) {
        if (!std::isdigit(static_cast<unsigned char>(treestr[i]))) {
            std::fputc(treestr[i++], outf);
            continue;
        }
        long k = 0;
        while (i < treestr.size() && std::isdigit(static_cast<unsigned char>(treestr[i]))) {
            // Growth stops once k exceeds Maxspc, so a long digit run cannot overflow: with Maxspc
            // 50, 1234 stops at 123, which is the number reported.
            if (k <= Maxspc) k = 10 * k + (treestr[i] - '0');  // beyond Maxspc it is wrong anyway
            i++;
        }
        if (k <= 0 || k > Maxspc) std::fprintf(stderr, "ERROR: taxon %ld in conversion!!!\n", k <= 0 ? 0L : k);
        else fputnewickid(outf, static_cast<int>(k - 1));
    }
}

void fprintfsortedpstrees(FILE* output, const treelist& list, int itemnum, int itemsum, int ftype, float cutoff) {
    if (list.empty()) std::fprintf(stderr, "Grrrrrrrrr>>>>\n");
    const std::vector<const treelistitemtype*> order = sortbynum(list);
    if (ftype == 4) {
        std::fprintf(output, "BEGIN Trees;\n");
        std::fprintf(output, "  TRANSLATE\n");
        for (int t = 1; t <= Maxspc; t++) {
            if (t > 1) std::fprintf(output, ",\n");
            std::fprintf(output, "    [%d] %d  ", t, t);
            fputnewickid(output, t - 1);
        }
        std::fprintf(output, "\n  ;\n");
    }
    int i = 0;
    for (const treelistitemtype* item : order) {
        // A count of 25 with itemsum 200 gives 12.5 percent, written as weight 0.12500 in the
        // NEXUS block.
        const float percent = static_cast<float>(item->count * 100.0 / itemsum);
        // Items left out do not advance i, so the printed ranks stay consecutive.
        if (cutoff != 0.0f && percent < cutoff) continue;
        i++;
        if (ftype == 3) {
            std::fprintf(output, "[ %d. %d %.2f %d %d %d ]", i, item->count, percent, item->id, itemnum, itemsum);
            fprintffullpstree(output, item->tree);
            std::fprintf(output, "\n");
        } else if (ftype == 4) {
            std::fprintf(output, "  TREE t_%d = [&W %.5f] %s\n", i, percent / 100.0, item->tree.c_str());
        }
    }
    if (ftype == 4) std::fprintf(output, "END; [Trees]\n");
}

}  // namespace zandel
