// zandel-mpi: one program over the processes of an MPI run. Process 0 runs the program as zandel
// does (standard input, every file and line); the others wait for work, compute it and send the
// results back, which process 0 takes up in order, so every output is that of one process.
#pragma once

namespace zandel {

inline int processrank = 0;   // this process's rank in the MPI run (0 runs the program)
inline int processcount = 1;  // processes of the MPI run

// Starts MPI. On process 0 it routes the distributed stages to the processes and returns true;
// the program then runs, and when it ends the other processes are released. On every other
// process it serves work until released and returns false; the caller then ends with status 0.
bool startprocesses(int& argc, char**& argv);

}  // namespace zandel
