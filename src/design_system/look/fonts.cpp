#include "design_system/look/fonts.h"

#include "font_digests.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace design::fonts {
namespace {

struct Registry {
    bool attempted = false;
    bool complete = false;
    QHash<int, QString> poppins;  // weight -> family as the file reports it
    QString logo;
};

Registry &registry() {
    static Registry r;
    return r;
}

QString addFont(const QString &resource) {
    // The font database maps a face given as a file and reads only the glyphs
    // it draws, but keeps a whole copy of one given from a resource (1.7 MB
    // for ours).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/fonts");
    QString copy = fileInFolder(resource, folder);
    int id = QFontDatabase::addApplicationFont(copy);
    if (id < 0 && copy != resource) {
        // Whole in size but not a font: written again once, else the resource serves.
        qWarning().noquote() << "design: the cached copy" << copy << "did not load; writing it again";
        QFile::remove(copy);
        copy = fileInFolder(resource, folder);
        id = QFontDatabase::addApplicationFont(copy);
        if (id < 0 && copy != resource) id = QFontDatabase::addApplicationFont(resource);
    }
    if (id < 0) {
        qWarning().noquote() << "design: could not load font" << resource;
        return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// Weight names of QFont for the CSS weights in use.
QFont::Weight qtWeight(int weight) {
    if (weight >= 700) return QFont::Bold;
    if (weight >= 600) return QFont::DemiBold;
    if (weight >= 500) return QFont::Medium;
    return QFont::Normal;
}

} // namespace

QString fileInFolder(const QString &resource, const QString &folder) {
    const QFileInfo source(resource);
    QString stamp = QString::number(source.size()); // a face the build did not digest
    for (const BundledFontDigest &bundled : kBundledFontDigests)
        if (source.fileName() == QLatin1String(bundled.file)) stamp = QLatin1String(bundled.digest);
    QDir dir(folder);
    const QString path = dir.filePath(source.completeBaseName() + QLatin1Char('-') + stamp + QLatin1Char('.') + source.suffix());
    if (QFileInfo(path).size() == source.size()) return path;
    QFile in(resource);
    if (!dir.mkpath(QStringLiteral(".")) || !in.open(QIODevice::ReadOnly)) return resource;
    // Another instance may be writing it too, or reading it: each renames a
    // whole new file over the name, never writes into one in use. Copies of
    // other faces' versions are left alone: a running program may be using them.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != source.size() || !out.commit()) return resource;
    return path;
}

bool registerFonts() {
    Registry &r = registry();
    if (r.attempted) return r.complete;
    if (!qGuiApp) return false;  // the font database needs an application
    r.attempted = true;
    bool ok = true;
    const struct { int weight; const char *file; } poppins[] = {
        {400, "Poppins_400Regular.ttf"},
        {500, "Poppins_500Medium.ttf"},
        {600, "Poppins_600SemiBold.ttf"},
        {700, "Poppins_700Bold.ttf"},
    };
    for (const auto &p : poppins) {
        const QString family = addFont(QStringLiteral(":/drovana/fonts/") + QLatin1String(p.file));
        ok = ok && !family.isEmpty();
        r.poppins.insert(p.weight, family);
    }
    r.logo = addFont(QStringLiteral(":/drovana/fonts/Montserrat_800ExtraBold.ttf"));
    ok = ok && !r.logo.isEmpty();
    for (const char *glyphFile : {"fa-solid-900.ttf", "Linearicons-Free.ttf", "MaterialIcons-Regular.ttf"})
        ok = !addFont(QStringLiteral(":/drovana/fonts/") + QLatin1String(glyphFile)).isEmpty() && ok;
    r.complete = ok;
    return ok;
}

QString poppinsFamily(int weight) {
    registerFonts();
    const Registry &r = registry();
    const int key = weight >= 700 ? 700 : weight >= 600 ? 600 : weight >= 500 ? 500 : 400;
    return r.poppins.value(key, r.poppins.value(400));
}

QString logoFamily() {
    registerFonts();
    return registry().logo;
}

QFont font(qreal size, int weight) {
    QFont f(poppinsFamily(weight));
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(qtWeight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont logoFont(qreal size) {
    QFont f(logoFamily());
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::ExtraBold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace design::fonts
