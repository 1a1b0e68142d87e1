#include "util/random.h"

#include <cstdint>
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

// splitmix64's finaliser: every bit of the result depends on every bit of z.
std::uint64_t mix64(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A bijection of 32-bit words with the same avalanche (xor-shifts and odd multipliers).
std::uint32_t mix32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352DU;
    x ^= x >> 15;
    x *= 0x846CA68BU;
    x ^= x >> 16;
    return x;
}

}  // namespace

int blockseed(int seed, unsigned long block) {
    // Seeds that differ by a multiple of a constant (seed + block * c) would start the library's
    // streams on a lattice, correlating steps 16 apart; mixed seeds start them apart.
    constexpr std::uint32_t seedmask = 0x7FFFFFFFU;  // the library takes non-negative int seeds
    std::uint32_t x = static_cast<std::uint32_t>((block + mix64(static_cast<std::uint64_t>(seed))) & seedmask);
    // Walking the cycle of mix32 until it returns into 0 .. 2^31-1 keeps the map one-to-one there,
    // so no two blocks of one seed share a stream (fewer than 2^31 blocks).
    do x = mix32(x);
    while (x > seedmask);
    return static_cast<int>(x);
}

substream::substream(unsigned long number) : previous_(drawstream) {
    const unsigned long index = number > 0 ? number - 1 : 0;
    const int gennum = 1 + static_cast<int>(index % substreamaddends);
    const int seed = blockseed(streamseed, index / substreamaddends);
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

    // A notice, no warning: -quiet leaves it out.
    if (!consoletostderr) {
        std::fprintf(stderr, "Using SPRNG -- Scalable Parallel Random Number Generator\n");
        std::fflush(stderr);
    }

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
