/*
 * Turns a warehouse's QR image into PNG bytes tagged with the warehouse id, then writes them into
 * a folder under a name built from the nickname. savePng drives the flow. safeFileName cleans the
 * nickname, and numbered candidate names are tried in turn. Each free name is created with
 * writeNew, and an existing file whose embedded id, read back by warehouseIdOf, equals the given
 * one is overwritten with replaceOwn. The bytes should come from encodePng, since that is where
 * the id that replacement compares against is written into the PNG.
 */
#include "app/modules/home/submodules/warehouses/pages/warehouse_qr_code_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>

namespace warehouse_qr {

namespace {

// Counted in UTF-16 units, as QString sizes are; safeFileName trims to it after cleaning and never
// leaves half of a surrogate pair at the cut.
constexpr int kMaxNameLength = 120;
// Names tried per save, from "stem.png" up to "stem (1000).png"; past that savePng gives up.
constexpr int kMaxCandidates = 1000;
const QString kFallbackName = QStringLiteral("galpao");

// True for a UTF-16 unit that must not appear in a name: anything below 0x20, the characters
// Windows forbids, controls, line and paragraph separators, and format characters except the two
// joiner code points.
bool refused(QChar c) {
    static const QString windowsForbidden = QStringLiteral("<>:\"/\\|?*");
    if (c.unicode() < 0x20 || windowsForbidden.contains(c)) return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Other_Format:
        // Joiners hold emoji and some scripts together; the rest (direction
        // overrides among them) can make a name read as something else.
        return c.unicode() != 0x200C && c.unicode() != 0x200D;
    default:
        return false;
    }
}

bool isDeviceName(const QString &name) {
    // Matched case-insensitively against the stem only; e.g. "nul .txt" has the stem "nul" after
    // trimming and so counts as a device name.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9\u00B9\u00B2\u00B3]|LPT[0-9\u00B9\u00B2\u00B3])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Windows looks only at what comes before the first dot, blanks dropped.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    return device.match(stem).hasMatch();
}

QString candidateName(const QString &stem, int n) {
    // Candidate 1 is the bare stem, later ones get a counter: stem "Sul" gives "Sul.png", then
    // "Sul (2).png", "Sul (3).png".
    return n == 1 ? stem + QStringLiteral(".png") : QStringLiteral("%1 (%2).png").arg(stem).arg(n);
}

platform::Result<QString> writeNew(const QString &path, const QByteArray &png, bool &taken) {
    taken = false;
    QFile file(path);
    // NewOnly makes the open fail when anything already sits at the path, so an existing file is
    // never truncated here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A failure because the path now exists, a dangling link included, is reported through
        // taken with an empty message that savePng drops in favour of the next candidate; any
        // other failure carries the OS error text.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            taken = true;  // made by someone else since we looked
            return platform::Result<QString>::failure({});
        }
        return platform::Result<QString>::failure(QStringLiteral("não foi possível criar o arquivo %1 (%2)")
                                                       .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // A short write and a failed flush both count as failure; the half-written file is then
    // removed so no broken PNG stays under the name.
    const bool written = file.write(png) == png.size() && file.flush();
    file.close();
    if (!written) {
        file.remove();
        return platform::Result<QString>::failure(
            QStringLiteral("não foi possível gravar o arquivo %1").arg(QDir::toNativeSeparators(path)));
    }
    return path;
}

platform::Result<QString> replaceOwn(const QString &path, const QByteArray &png) {
    // Written beside and renamed over, so a failed write keeps the old file whole.
    QSaveFile file(path);
    // Whichever of open, write or commit fails, the message uses QSaveFile's error text; without a
    // commit the existing file is not replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return platform::Result<QString>::failure(QStringLiteral("não foi possível gravar o arquivo %1 (%2)")
                                                       .arg(QDir::toNativeSeparators(path), file.errorString()));
    return path;
}

} // namespace

QString safeFileName(const QString &nickname) {
    QString out;
    out.reserve(nickname.size());
    for (int i = 0; i < nickname.size(); ++i) {
        const QChar c = nickname.at(i);
        // A valid surrogate pair is judged as one code point and copied whole, or replaced by a
        // single "_" when it is a format character; ++i then skips its low half.
        if (c.isHighSurrogate() && i + 1 < nickname.size() && nickname.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, nickname.at(i + 1));
            const bool format = QChar::category(code) == QChar::Other_Format;  // tag characters and the like
            out += format ? QStringLiteral("_") : nickname.mid(i, 2);
            ++i;
            continue;
        }
        // Lone surrogate halves are replaced as well, so no unpaired half reaches the name.
        out += (c.isSurrogate() || refused(c)) ? QChar(u'_') : c;
    }
    // ".." never reaches the file system, nor a trailing dot or blank, which
    // Windows drops silently.
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    // Each run of two or more dots becomes as many underscores, keeping the length, and the search
    // resumes where that run began; e.g. "a...b" becomes "a___b".
    for (auto m = dots.match(out); m.hasMatch(); m = dots.match(out, m.capturedStart()))
        out.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), u'_'));
    while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) out.chop(1);
    // A single leading dot left by the steps above is replaced too, e.g. ".x" becomes "_x".
    if (out.startsWith(u'.')) out[0] = u'_';
    if (out.size() > kMaxNameLength) {
        out.truncate(kMaxNameLength);
        // The cut may leave the high half of a pair last; it is dropped, and any dots or blanks
        // the cut exposed are trimmed again.
        if (out.back().isHighSurrogate()) out.chop(1);
        while (!out.isEmpty() && (out.endsWith(u'.') || out.endsWith(u' '))) out.chop(1);
    }
    // A name of only blanks, or one emptied by the trimming (e.g. " . "), falls back to "galpao".
    if (out.trimmed().isEmpty()) return kFallbackName;
    // Checked last, on the final name, so "CON" becomes "_CON" whatever was trimmed before it.
    if (isDeviceName(out)) out.prepend(u'_');
    return out;
}

QByteArray encodePng(const QImage &image, const QString &warehouseId) {
    if (image.isNull()) return {};
    // The tag goes on a copy, so the caller's image gets no text.
    QImage tagged = image;
    tagged.setText(QString::fromLatin1(kWarehouseIdKey), warehouseId);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Empty bytes on failure, which savePng then refuses as an empty image.
    if (!tagged.save(&buffer, "PNG")) return {};
    return bytes;
}

QString warehouseIdOf(const QString &path) {
    QImageReader reader(path, "PNG");
    // Any file the reader cannot take as PNG gives "", and so does a PNG without the key.
    if (!reader.canRead()) return {};
    return reader.text(QString::fromLatin1(kWarehouseIdKey));
}

platform::Result<QString> savePng(const QByteArray &png, const QString &folder, const QString &nickname,
                                  const QString &warehouseId) {
    if (png.isEmpty()) return platform::Result<QString>::failure(QStringLiteral("imagem vazia"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return platform::Result<QString>::failure(QStringLiteral("nenhuma pasta disponível para salvar o arquivo"));
    const QString stem = safeFileName(nickname);
    const QDir dir(folder);
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QString path = dir.filePath(candidateName(stem, n));
        const QFileInfo info(path);
        // A dangling symbolic link does not count as existing, but isSymLink() still keeps its
        // name treated as taken.
        if (!info.exists() && !info.isSymLink()) {
            bool taken = false;
            auto written = writeNew(path, png, taken);
            if (taken) continue;
            return written;
        }
        // Only our own earlier file of this very warehouse is replaced.
        if (!info.isSymLink() && info.isFile() && !warehouseId.isEmpty() && warehouseIdOf(path) == warehouseId)
            return replaceOwn(path, png);
    }
    // Reached only when all 1000 candidate names are taken by files that are not this warehouse's.
    return platform::Result<QString>::failure(
        QStringLiteral("já existem arquivos demais chamados %1 na pasta %2").arg(stem, QDir::toNativeSeparators(folder)));
}

} // namespace warehouse_qr
