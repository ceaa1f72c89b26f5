// ulvarn-sim: a convincing module on a pseudo-terminal for tests, benchmarks and anyone
// without the hardware. See --help.
#include "Simulator.h"

int main(int argc, char** argv) {
    Simulator sim;
    if (!sim.ParseArguments(argc, argv)) return 2;
    if (!sim.Open()) return 1;
    return sim.Run();
}
