// ulvarn-sim: a convincing module on a pseudo-terminal for tests, benchmarks and anyone
// without the hardware. See --help.
#include <cstdio>
#include <cstring>

#include "Simulator.h"

int main(int argc, char** argv) {
    // "--version TEXT" sets the module's version; alone it asks for the simulator's own.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("ulvarn-sim " ULVARN_VERSION);
        return 0;
    }
    Simulator sim;
    if (!sim.ParseArguments(argc, argv)) return 2;
    if (!sim.Open()) return 1;
    return sim.Run();
}
