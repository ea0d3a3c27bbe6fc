/*
 * Prints a program's name beside the version string compiled in through RIVARAD_VERSION.
 */
#include "program_version.h"

#include <cstdio>

namespace rivarad {

const char* ProgramVersion() {
    return RIVARAD_VERSION;
}

void WriteVersion(const char* program) {
    std::printf("%s %s\n", program, ProgramVersion());
}

}  // namespace rivarad
