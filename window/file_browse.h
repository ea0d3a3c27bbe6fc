#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFontMetrics;

namespace rivarad {

// A mounted file system: where it is mounted and its type ("ext4", "proc", ...).
struct MountedVolume {
    QString rootPath;
    QByteArray fileSystemType;
};

// The drives of the drive choice: the mount points of the real file systems among the volumes
// (the root always among them) and the home directory, sorted, without repeats.
QStringList DrivesOf(const std::vector<MountedVolume>& volumes);
// The drives of the file systems mounted now.
QStringList MountedDrives();

// The drive a directory lies on: the longest drive that is a prefix of its path.
QString DriveOf(const QString& directory, const QStringList& drives);

// The workbook files of a directory (.xls .xlsx .xlsm .ods .csv in any case), sorted by name;
// no directories, hidden or system files. Throws when the directory cannot be read.
QStringList WorkbookFiles(const QString& directory);

// The visible subdirectories of a directory, sorted by name. Throws when it cannot be read.
QStringList Subdirectories(const QString& directory);

// The directories from the root down to the directory itself: "/", "/home", "/home/user".
QStringList PathFromRoot(const QString& directory);

// The path as it fits into width pixels: leading directories replaced by "..." one at a time.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace rivarad
