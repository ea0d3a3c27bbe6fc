/*
 * Runs the server inside the calling process. The -o options are gathered into one CUPS option
 * array, the given create function builds the PAPPL system from them, and the call blocks in
 * papplSystemRun until that returns. The array is kept to the very end because the socket's path
 * is worked out from it again for the removal.
 */
#include "server_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "access.h"

namespace rivarad::printer_app {

bool IsServerCommand(int argc, char* argv[]) {
    return argc >= 2 && std::strcmp(argv[1], "server") == 0;
}

// The mask holds for the whole process, so it has to be set before create runs: a file asked for
// with mode 0666 then comes out as 0600.
void KeepNewFilesPrivate() {
    umask(077);
}

const char* FlagValue(int argc, char* argv[], int& i, const char* flag) {
    const std::size_t length = std::strlen(flag);
    if (std::strcmp(argv[i], flag) == 0 && i + 1 < argc) {
        return argv[++i];
    }
    // A bare "-o" as the last argument fits neither form and gives null, which RunServerCommand
    // answers with the usage line.
    if (std::strncmp(argv[i], flag, length) == 0 && argv[i][length] != '\0') {
        return argv[i] + length;
    }
    return nullptr;
}

int RunServerCommand(int argc, char* argv[], const char* appName, const char* version,
                     CreateSystem create) {
    int count = 0;
    cups_option_t* options = nullptr;
    for (int i = 2; i < argc; ++i) {
        const char* value = FlagValue(argc, argv, i, "-o");
        if (value == nullptr) {
            std::fprintf(stderr,
                         "%s: unknown server argument '%s'; usage: %s server [-o NAME=VALUE]...\n",
                         appName, argv[i], appName);
            cupsFreeOptions(count, options);
            return 1;
        }
        count = cupsParseOptions(value, count, &options);
    }
    KeepNewFilesPrivate();
    pappl_system_t* system = create(count, options, nullptr);
    if (system == nullptr) {
        std::fprintf(stderr, "%s: the server could not start\n", appName);
        cupsFreeOptions(count, options);
        return 1;
    }
    pappl_version_t versions[1] = {};
    std::snprintf(versions[0].name, sizeof versions[0].name, "%s", appName);
    std::snprintf(versions[0].sversion, sizeof versions[0].sversion, "%s", version);
    // Numbers the version text lacks stay 0 from the initialiser: "1.2" gives 1, 2, 0, 0.
    std::sscanf(version, "%hu.%hu.%hu.%hu", versions[0].version, versions[0].version + 1,
                versions[0].version + 2, versions[0].version + 3);
    papplSystemSetVersions(system, 1, versions);
    papplSystemRun(system);
    papplSystemDelete(system);
    unlink(SocketPathOf(count, options, appName).c_str());
    cupsFreeOptions(count, options);
    return 0;
}

}  // namespace rivarad::printer_app
