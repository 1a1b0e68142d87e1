// The program's single stream of random numbers (the SPRNG library's 64-bit linear congruential
// generator with prime addend) and the functions through which every draw is made. A given seed and
// the same sequence of draws reproduce a run.
#pragma once

namespace zandel {

// Handle of the one SPRNG stream; created by initrandom and used until the program ends.
inline int* randstream = nullptr;

// Seeds the C library generator with the time (no numbers are drawn from it), takes a new seed
// from SPRNG when seed < 0, announces the generator on standard error and creates the stream
// (stream 0 of 1, generator parameter 0). Returns the seed used.
int initrandom(int seed);

// The next double in [0, 1) of the stream (a draw before initrandom first creates the stream as
// if no seed had been given).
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
