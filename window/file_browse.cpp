/*
 * Supplies a file choice with its drives, folders and workbook files, and with paths cut to a
 * pixel width. Both directory listings go through Entries, which probes the directory first and so
 * throws where Qt would only give an empty list. MountedDrives hands the mounted volumes to
 * DrivesOf, and DriveOf picks from such a list of drives.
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
#include <QStorageInfo>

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

void CheckReadable(const QString& directory) {
    DIR* handle = opendir(QFile::encodeName(directory).constData());
    if (handle == nullptr) {
        // Copied at once, as the calls that build the message may change errno or the buffer of
        // strerror.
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
    // Masks ignore case unless QDir::CaseSensitive is set, so "*.xls" takes "A.XLS" too; an empty
    // list filters no names out.
    dir.setNameFilters(nameFilters);
    dir.setFilter(filters);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

}  // namespace

QStringList DrivesOf(const std::vector<MountedVolume>& volumes) {
    // Root and home go in unconditionally: a root mounted as "overlay" is skipped below and yet
    // listed. A home that is its own mount point comes twice, until the repeats are removed.
    QStringList drives{QStringLiteral("/"), QDir::homePath()};
    for (const MountedVolume& volume : volumes) {
        if (PseudoFileSystems().count(QString::fromUtf8(volume.fileSystemType))) {
            continue;
        }
        // Containers mount single files too (/etc/hosts): only directories are drives.
        if (volume.rootPath.startsWith('/') && QFileInfo(volume.rootPath).isDir()) {
            drives << volume.rootPath;
        }
    }
    drives.sort();
    drives.removeDuplicates();
    return drives;
}

QStringList MountedDrives() {
    std::vector<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        volumes.push_back({storage.rootPath(), storage.fileSystemType()});
    }
    return DrivesOf(volumes);
}

QString DriveOf(const QString& directory, const QStringList& drives) {
    QString best = QStringLiteral("/");
    for (const QString& drive : drives) {
        // The added slash keeps "/home2" from counting as inside "/home".
        const bool inside = directory == drive || drive == "/" ||
                            directory.startsWith(drive.endsWith('/') ? drive : drive + '/');
        // The longest match wins in whatever order the drives come: "/home/ann" with the drives
        // "/" and "/home" gives "/home".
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

QStringList PathFromRoot(const QString& directory) {
    QStringList path{QStringLiteral("/")};
    QString current;
    // Cleaning resolves ".." and doubled slashes in the text alone: "/home//ann/../bob" gives "/",
    // "/home", "/home/bob".
    for (const QString& part : QDir::cleanPath(directory).split('/', Qt::SkipEmptyParts)) {
        current += '/' + part;
        path << current;
    }
    return path;
}

QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    // "/home/ann/books" is tried as "/.../ann/books", then as "/.../books"; the last part is not
    // dropped.
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString shortened = "/.../" + parts.join('/');
        if (metrics.horizontalAdvance(shortened) <= width) {
            return shortened;
        }
    }
    // Here not even the last name fits, so its end is cut too. There are no parts when the path is
    // empty or holds only slashes.
    const QString last = parts.isEmpty() ? path : ".../" + parts.first();
    return metrics.elidedText(last, Qt::ElideRight, width);
}

}  // namespace rivarad
