#include "design_system/look/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QDebug>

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

QString addFont(const QString &path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        qWarning().noquote() << "design: could not load font" << path;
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
