#include "platform/desktop/downloads_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform::desktop {

namespace {
std::shared_ptr<DownloadsFolder> &installedDownloadsFolder() {
    static std::shared_ptr<DownloadsFolder> folder;
    return folder;
}

// A folder ready to write into, or "" when it cannot be made.
QString usable(const QString &path) {
    if (path.isEmpty()) return {};
    // A root session may have no Downloads folder under its home yet.
    if (!QDir().mkpath(path)) return {};
    return QDir(path).absolutePath();
}
} // namespace

QString DownloadsFolder::saveFolder() const {
    const QString downloads = usable(downloadsPath());
    if (!downloads.isEmpty()) return downloads;
    return usable(libraryPath());
}

DownloadsFolder &DownloadsFolder::current() {
    auto &folder = installedDownloadsFolder();
    if (!folder) folder = std::make_shared<SystemDownloadsFolder>();
    return *folder;
}

void DownloadsFolder::setCurrent(std::shared_ptr<DownloadsFolder> folder) { installedDownloadsFolder() = std::move(folder); }

QString SystemDownloadsFolder::downloadsPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString SystemDownloadsFolder::libraryPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace platform::desktop
