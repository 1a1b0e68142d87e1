// Program driver: the fixed sequence of stages of one run.
#include <cstdio>

#include "run/settings.h"

int main() {
    zandel::setdefaults();
    std::printf("\n\n\nWELCOME TO VELDRIX %s!\n\n\n\n", "5.2.pl3");
    return 0;
}
