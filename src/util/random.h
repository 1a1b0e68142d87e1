// The program's stream of random numbers (the SPRNG library's 64-bit linear congruential
// generator with prime addend), the streams of its own that each puzzling step draws from, and the
// functions through which every draw is made. A given seed and the same sequence of draws
// reproduce a run.
#pragma once

namespace zandel {

// Handle of the main SPRNG stream; created by initrandom and used until the program ends.
inline int* randstream = nullptr;
// The seed the main stream was created with; the streams of the puzzling steps derive from it.
inline int streamseed = 0;
// The stream this thread draws from while a substream is alive on it; null: the main stream.
inline thread_local int* drawstream = nullptr;

// The seed of the substreams of block number block (numbers 16 block + 1 ... 16 block + 16): a
// strong mixing of seed and block into 0 .. 2^31-1, one-to-one in block for a given seed.
int blockseed(int seed, unsigned long block);

// While alive, the draws of the creating thread come from a stream of their own, a function of
// streamseed and number only, so the work drawing from it may run on any thread or process and
// still draw the same numbers. Numbers 1, 2, ... are the puzzling steps. The stream is SPRNG's
// stream 1 + (number - 1) mod 16 (never the main stream's addend) seeded with
// blockseed(streamseed, (number - 1) / 16).
class substream {
public:
    explicit substream(unsigned long number);
    ~substream();
    substream(const substream&) = delete;
    substream& operator=(const substream&) = delete;

private:
    int* stream_;
    int* previous_;
};

// Seeds the C library generator with the time (no numbers are drawn from it), takes a new seed
// from SPRNG when seed < 0, announces the generator on standard error and creates the stream
// (stream 0 of 1, generator parameter 0). Returns the seed used.
int initrandom(int seed);

// The next double in [0, 1) of this thread's stream, the main stream or a substream (a draw from
// the main stream before initrandom first creates it as if no seed had been given).
double randomunitintervall();

// An integer in 0 .. n-1, floor(u * n) for the next draw u; exactly one draw per call.
// For n < 1 the draw is still made and 0 is returned.
int randominteger(int n);

// Draws s distinct numbers of 0 .. t-1 without replacement into slist[0 .. s-1], in the order
// drawn, with s draws (s = t gives a random permutation). s is limited to 0 .. t.
void chooser(int t, int s, int* slist);

// Writes 0 .. s-1 into slist (the fixed order; no draws).
void fixedchooser(int t, int s, int* slist);

}  // namespace zandel
