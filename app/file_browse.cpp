/*
 * Answers a file chooser's questions about the file system: which drives are mounted, which of
 * them holds a directory, what a directory contains, and how to show a long path in little room.
 * DriveOf works on a list such as MountedDrives returns. The two listing functions share Entries,
 * which throws std::runtime_error for a directory that cannot be opened, while MountedDrives
 * merely returns fewer drives if the mounts file cannot be read.
 */
#include "file_browse.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTextStream>

namespace rivarad {
namespace {

// File systems that hold no user files: kernel interfaces and the like.
const std::set<QString>& PseudoFileSystems() {
    static const std::set<QString> types = {
        "proc",     "sysfs",      "devtmpfs",    "devpts",    "tmpfs",      "cgroup",
        "cgroup2",  "securityfs", "pstore",      "bpf",       "debugfs",    "tracefs",
        "configfs", "fusectl",    "mqueue",      "hugetlbfs", "autofs",     "binfmt_misc",
        "efivarfs", "rpc_pipefs", "nsfs",        "ramfs",     "selinuxfs",  "fuse.gvfsd-fuse",
        "squashfs", "overlay",    "fuse.portal", "nfsd",      "fuse.lxcfs",
    };
    return types;
}

// /proc/mounts writes blanks and a few others as octal escapes ("\040").
QString Unescaped(const QString& field) {
    QString result;
    for (int i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. "My\040Disk" gives octal 40, which is 32, a
        // blank; a shorter or non-octal tail is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                result += QChar(code);
                i += 3;
                continue;
            }
        }
        result += field[i];
    }
    return result;
}

// QDir returns an empty list for an unreadable directory just as for an empty one, so opening it
// first is what tells the two apart and yields the system's reason.
void CheckReadable(const QString& directory) {
    DIR* handle = opendir(QFile::encodeName(directory).constData());
    if (handle == nullptr) {
        const std::string reason = std::strerror(errno);
        throw std::runtime_error("Cannot read the directory '" + directory.toStdString() +
                                 "': " + reason);
    }
    closedir(handle);
}

QStringList Entries(const QString& directory, QDir::Filters filters,
                    const QStringList& nameFilters) {
    CheckReadable(directory);
    QDir dir(directory);
    // An empty list of masks lets every name through. Matching ignores case, as
    // QDir::CaseSensitive is not set, so REPORT.XLS is found too.
    dir.setNameFilters(nameFilters);
    dir.setFilter(filters);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

}  // namespace

QStringList MountedDrives(const QString& mountsFile) {
    // The root and the home directory are offered whatever the mounts file says.
    QStringList drives{QStringLiteral("/"), QDir::homePath()};
    QFile file(mountsFile);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
            const QStringList fields = line.split(' ');
            if (fields.size() < 3 || PseudoFileSystems().count(fields[2])) {
                continue;
            }
            // Containers mount single files too (/etc/hosts): only directories are drives.
            const QString mountPoint = Unescaped(fields[1]);
            if (mountPoint.startsWith('/') && QFileInfo(mountPoint).isDir()) {
                drives << mountPoint;
            }
        }
    }
    drives.sort();
    drives.removeDuplicates();
    return drives;
}

// The longest drive containing the directory wins: with "/", "/media" and "/media/disk", the
// directory "/media/disk/a" belongs to "/media/disk". The slash added to a drive keeps
// "/media/disk2" out of "/media/disk".
QString DriveOf(const QString& directory, const QStringList& drives) {
    QString best = QStringLiteral("/");
    for (const QString& drive : drives) {
        const bool inside = directory == drive || drive == "/" ||
                            directory.startsWith(drive.endsWith('/') ? drive : drive + '/');
        if (inside && drive.size() > best.size()) {
            best = drive;
        }
    }
    return best;
}

QStringList WorkbookFiles(const QString& directory) {
    static const QStringList masks = {"*.xls", "*.xlsx", "*.xlsm", "*.ods", "*.csv"};
    return Entries(directory, QDir::Files, masks);
}

QStringList Subdirectories(const QString& directory) {
    return Entries(directory, QDir::Dirs | QDir::NoDotAndDotDot, {});
}

// "/home/ann/" gives "/", "/home" and "/home/ann"; the root or an empty path gives "/" alone.
QStringList PathFromRoot(const QString& directory) {
    QStringList path{QStringLiteral("/")};
    QString current;
    for (const QString& part : QDir::cleanPath(directory).split('/', Qt::SkipEmptyParts)) {
        current += '/' + part;
        path << current;
    }
    return path;
}

// Leading directories go first, as the end of a path tells most: "/home/ann/a.xls" becomes
// "/.../ann/a.xls", then "/.../a.xls". If even that is too wide, the last name is cut at its right
// end.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString shortened = "/.../" + parts.join('/');
        if (metrics.horizontalAdvance(shortened) <= width) {
            return shortened;
        }
    }
    const QString last = parts.isEmpty() ? path : ".../" + parts.first();
    return metrics.elidedText(last, Qt::ElideRight, width);
}

}  // namespace rivarad
