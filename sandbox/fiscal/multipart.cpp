/*
 * Splits a multipart/form-data body into its parts. parse takes the boundary from the content type
 * through parameter, then walks the body from delimiter to delimiter. For each part it reads the
 * headers up to the blank line and the data up to the CRLF before the next delimiter. Any break in
 * that layout makes the whole result nullopt rather than a partial list.
 */
#include "sandbox/fiscal/multipart.h"

#include <QRegularExpression>

namespace sandbox::multipart {

namespace {

QString parameter(const QByteArray &header, const char *name) {
    // Matches name=value at the start or after a semicolon, quoted or bare. Capture 1 holds the
    // quoted form and capture 2 the bare one, so boundary="ab" and boundary=ab both give ab.
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=(?:\"([^\"]*)\"|([^;\\s]*))").arg(QLatin1String(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(header));
    if (!m.hasMatch()) return {};
    return m.captured(1).isNull() ? m.captured(2) : m.captured(1);
}

} // namespace

std::optional<QList<Part>> parse(const QByteArray &contentType, const QByteArray &body) {
    if (!contentType.toLower().startsWith("multipart/form-data")) return std::nullopt;
    const QByteArray boundary = parameter(contentType, "boundary").toUtf8();
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        pos += delimiter.size();
        // After a delimiter, "--" ends the body and CRLF starts another part; anything else is
        // malformed.
        if (body.mid(pos, 2) == "--") return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0) return std::nullopt;
        // Splitting on LF leaves a CR on each header, which the trimmed call below removes.
        const QList<QByteArray> headers = body.mid(pos, headersEnd - pos).split('\n');
        const qsizetype dataStart = headersEnd + 4;
        // The CRLF before the next delimiter belongs to the delimiter, not to the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) return std::nullopt;
        Part part;
        for (QByteArray h : headers) {
            h = h.trimmed();
            if (h.toLower().startsWith("content-disposition:")) {
                part.name = parameter(h, "name");
                part.fileName = parameter(h, "filename");
            }
        }
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skips only that CRLF, so pos lands on the delimiter itself for the next round.
        pos = next + 2;
    }
}

} // namespace sandbox::multipart
