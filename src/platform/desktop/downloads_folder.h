#pragma once

#include <QString>
#include <memory>

namespace platform::desktop {

// Where the program saves the files the user asks for (the QR-code images).
// Screens ask current(); tests install a double on a temporary folder so
// nothing lands in the user's real Downloads.
class DownloadsFolder {
public:
    virtual ~DownloadsFolder() = default;

    // The user's Downloads folder; empty when the system has none.
    virtual QString downloadsPath() const = 0;
    // The application's own library folder, the fallback; empty when the
    // platform has none.
    virtual QString libraryPath() const = 0;

    // The folder to save into: Downloads, else the library folder, created
    // when missing. Empty when there is neither or it cannot be created.
    QString saveFolder() const;

    // The program's provider (the system's unless a test installed another).
    static DownloadsFolder &current();
    // Installs a provider; nullptr brings the system's back.
    static void setCurrent(std::shared_ptr<DownloadsFolder> folder);
};

// The system's folders, through QStandardPaths.
class SystemDownloadsFolder : public DownloadsFolder {
public:
    QString downloadsPath() const override;
    QString libraryPath() const override;
};

// Fixed folders, for tests and for a folder chosen in the settings.
class FixedDownloadsFolder : public DownloadsFolder {
public:
    explicit FixedDownloadsFolder(QString downloads, QString library = {})
        : m_downloads(std::move(downloads)), m_library(std::move(library)) {}
    QString downloadsPath() const override { return m_downloads; }
    QString libraryPath() const override { return m_library; }

private:
    QString m_downloads;
    QString m_library;
};

} // namespace platform::desktop
