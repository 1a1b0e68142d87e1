#include "util/random.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "util/arrays.h"
#include "util/errors.h"

#include <sprng/sprng.h>  // last: it defines macros such as sprng and CHECK

namespace zandel {

namespace {

constexpr int substreamaddends = 16;  // SPRNG streams 1 ... 16; more would cost time to create

// The library counts its streams in a plain variable, so streams are created and freed one at a time.
std::mutex streamcreation;

}  // namespace

substream::substream(unsigned long number) : previous_(drawstream) {
    const unsigned long index = number > 0 ? number - 1 : 0;
    const int gennum = 1 + static_cast<int>(index % substreamaddends);
    // An odd multiplier keeps the seeds of different blocks apart (a bijection modulo 2^31).
    const unsigned long block = index / substreamaddends;
    const int seed = static_cast<int>((static_cast<unsigned long>(streamseed) + block * 0x5851F42DUL) & 0x7FFFFFFFUL);
    {
        std::lock_guard<std::mutex> lock(streamcreation);
        stream_ = init_sprng(SPRNG_LCG64, gennum, substreamaddends + 1, seed, 0);
    }
    if (stream_ == nullptr) maerror("stream of its own in substream");
    drawstream = stream_;
}

substream::~substream() {
    drawstream = previous_;
    std::lock_guard<std::mutex> lock(streamcreation);
    free_sprng(stream_);
}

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
    streamseed = seed;
    return seed;
}

double randomunitintervall() {
    if (drawstream != nullptr) return sprng(drawstream);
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
