// SPDX-License-Identifier: MIT
// zarvin-make-demo FILE: writes the demo movie (an FLC) to FILE.
#include <cstdio>
#include <exception>

#include "demo_movie.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zarvin-make-demo FILE\n");
        return 2;
    }
    try {
        zarvin::flicwriter::WriteFile(zarvin::demo::MakeDemoMovie(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zarvin-make-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
