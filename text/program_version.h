#pragma once

namespace rivarad {

// The version of the programs (the window, rivarad-print, the printer application), as the
// build gives it.
const char* ProgramVersion();

// Writes "<program> <version>" and a line end to standard output: the answer of both programs
// to --version.
void WriteVersion(const char* program);

}  // namespace rivarad
