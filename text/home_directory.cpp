#include "home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QStandardPaths>

namespace rivarad {

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

std::filesystem::path ConfigDirectory() {
    // Qt takes a relative $XDG_CONFIG_HOME as it stands and, without $HOME, the root folder's
    // .config: those two fall back to the home of the password entry.
    if (!qEnvironmentVariableIsEmpty("HOME") || !qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
        const QString location =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (QDir::isAbsolutePath(location)) {
            return location.toStdString();
        }
    }
    return HomeDirectory() / ".config";
}

}  // namespace rivarad
