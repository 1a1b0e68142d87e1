#include "util/random.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "util/arrays.h"
#include "util/errors.h"

#include <sprng/sprng.h>  // last: it defines macros such as sprng and CHECK

namespace zandel {

int initrandom(int seed) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (seed < 0) seed = make_sprng_seed();

    std::fprintf(stderr, "Using SPRNG -- Scalable Parallel Random Number Generator\n");
    std::fflush(stderr);

    // The program creates its stream once; releasing an earlier one only matters when a stream
    // is created again (as the tests do).
    if (randstream != nullptr) free_sprng(randstream);
    randstream = init_sprng(SPRNG_LCG64, 0, 1, seed, 0);
    if (randstream == nullptr) maerror("randstream in initrandom");
    return seed;
}

double randomunitintervall() {
    // A draw before start-up gets a stream as if the program had been started without a seed.
    if (randstream == nullptr) initrandom(-1);
    return sprng(randstream);
}

int randominteger(int n) {
    const double u = randomunitintervall();
    if (n < 1) return 0;
    const int r = static_cast<int>(u * n);
    // u < 1, but u * n may round up to n for large n.
    return r < n ? r : n - 1;
}

void chooser(int t, int s, int* slist) {
    if (t < 0) t = 0;
    if (s > t) s = t;
    if (s <= 0) return;
    ivector v = new_ivector(static_cast<std::size_t>(t));
    for (int i = 0; i < t; i++) v[i] = i;
    int m = t;
    for (int k = 0; k < s; k++) {
        const int i = randominteger(m);
        slist[k] = v[i];
        v[i] = v[m - 1];
        m--;
    }
}

void fixedchooser(int /*t*/, int s, int* slist) {
    for (int k = 0; k < s; k++) slist[k] = k;
}

}  // namespace zandel
