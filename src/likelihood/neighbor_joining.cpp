/*
 * Repeatedly joins the best-scoring pair of active clusters on a private copy of the distances
 * until three remain, then closes those into the central ring. A joined cluster reuses the matrix
 * row of its lower-indexed member, while psotu holds the node by which each cluster will be linked
 * next.
 */
#include "likelihood/neighbor_joining.h"

#include <new>
#include <vector>

#include "likelihood/distances.h"

namespace zandel {

namespace {

// Both nodes of a branch carry its length, so they are set together.
void setbranchlength(Node* np, double length) {
    np->length = length;
    np->kinp->length = length;
}

}  // namespace

void njdistantree(Tree& tr) {
    const int maxspc = static_cast<int>(tr.ebrnchp.size());
    dmatrix d = new_dmatrix(maxspc, maxspc);
    for (int i = 0; i < maxspc; i++)
        for (int j = 0; j < maxspc; j++) d[i][j] = Distanmat[i][j];

    // One active cluster per taxon, represented by the node that joins it to the rest.
    std::vector<Node*> psotu;
    try {
        psotu.assign(maxspc, nullptr);
    } catch (const std::bad_alloc&) {
        maerror("psotu in njdistantree");
    }
    std::vector<char> active(maxspc, 1);
    for (int i = 0; i < maxspc; i++) psotu[i] = tr.ebrnchp[i]->kinp;
    std::vector<double> r(maxspc, 0.0);

    int n = maxspc;
    for (int k = 0; n > 3; k++) {
        for (int i = 0; i < maxspc; i++) {
            if (!active[i]) continue;
            double sum = 0.0;
            for (int j = 0; j < maxspc; j++)
                if (active[j]) sum += d[i][j];
            r[i] = sum;
        }
        // The values of all pairs add up to n/(n-2) times the sum of the distances, so the
        // largest one is never negative and the start at -1 is always beaten.
        double best = -1.0;
        int bi = -1, bj = -1;
        for (int i = 0; i < maxspc; i++) {
            if (!active[i]) continue;
            for (int j = i + 1; j < maxspc; j++) {
                if (!active[j]) continue;
                // n counts the active clusters, so the divisor is at least 2 here.
                const double value = (r[i] + r[j]) / (n - 2) - d[i][j];
                if (value > best) {
                    best = value;
                    bi = i;
                    bj = j;
                }
            }
        }

        // The new ring runs lower, bi, bj and back; lower->kinp then faces the remaining clusters.
        Node* lower = tr.ibrnchp[k];
        lower->isop = psotu[bi];
        psotu[bi]->isop = psotu[bj];
        psotu[bj]->isop = lower;
        // With n 4, distance 5 and row sums 20 and 18, li is (5 + 10 - 9)/2 = 3, leaving 2 for bj.
        const double li = (d[bi][bj] + r[bi] / (n - 2) - r[bj] / (n - 2)) / 2.0;
        setbranchlength(psotu[bi], li);
        setbranchlength(psotu[bj], d[bi][bj] - li);

        for (int m = 0; m < maxspc; m++) {
            if (!active[m] || m == bi || m == bj) continue;
            // Distance from the new node to m; both triangles are written because the row sums
            // read whole rows.
            d[bi][m] = d[m][bi] = (d[bi][m] + d[bj][m] - d[bi][bj]) / 2.0;
        }
        d[bi][bi] = 0.0;
        psotu[bi] = lower->kinp;
        active[bj] = 0;
        n--;
    }

    int last[3], count = 0;
    for (int i = 0; i < maxspc && count < 3; i++)
        if (active[i]) last[count++] = i;
    const int x = last[0], y = last[1], z = last[2];
    psotu[x]->isop = psotu[y];
    psotu[y]->isop = psotu[z];
    psotu[z]->isop = psotu[x];
    // Distances xy 5, xz 6 and yz 7 give lengths 2, 3 and 4, which reproduce all three.
    const double lx = (d[x][y] + d[x][z] - d[y][z]) / 2.0;
    setbranchlength(psotu[x], lx);
    setbranchlength(psotu[y], d[x][y] - lx);
    setbranchlength(psotu[z], d[x][z] - lx);
    tr.rootp = psotu[z];
}

void njctree() {
    makefullctree(treekind::neighborjoining);
    njdistantree(*Ctree);
}

}  // namespace zandel
