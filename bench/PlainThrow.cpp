// The same throws in a program without the crash reporter and without the unwinder library:
// prints nanoseconds per throw.
#include "ThrowLoop.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int throws = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::printf("%.1f\n", nanosecondsPerThrow(throws));
}
