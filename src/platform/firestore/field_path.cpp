/*
 * Parses dotted field paths with backtick quoting into names, writes names back in quoted form,
 * and sets or removes a value at a nested path inside a field map. canonical(path) splits a path
 * and requotes each name, so "`a`.b" and "a.b" give the same text.
 */
#include "platform/firestore/field_path.h"

#include "platform/errors.h"

#include <QRegularExpression>

namespace platform::firestore::field_path {

static PlatformError invalidPath(const QString &path, const QString &why) {
    return PlatformError(ErrorKind::InvalidArgument,
                         QStringLiteral("Caminho de campo inválido \"%1\": %2").arg(path, why));
}

QStringList split(const QString &path) {
    QStringList names;
    QString current;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (quoted) {
            // Inside backticks a backslash takes the next character literally; a backslash at the
            // very end is kept, and the unclosed quote then throws.
            if (c == QLatin1Char('\\') && i + 1 < path.size()) {
                current += path.at(++i);
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('`')) {
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            // wasQuoted lets an empty quoted name through: "a.``.b" gives ["a","","b"], while
            // "a..b" throws.
            if (current.isEmpty() && !wasQuoted) throw invalidPath(path, QStringLiteral("nome vazio"));
            names << current;
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    if (quoted) throw invalidPath(path, QStringLiteral("aspas invertidas sem fechamento"));
    // The same check for the last name, so a path ending in "." or an empty path throws.
    if (current.isEmpty() && !wasQuoted) throw invalidPath(path, QStringLiteral("nome vazio"));
    names << current;
    return names;
}

QString quoteName(const QString &name) {
    // Names matching the identifier pattern stay bare; others are escaped and wrapped, so "a.b"
    // becomes `a.b` and "x`y" becomes `x\`y`.
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (simple.match(name).hasMatch()) return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString canonical(const QStringList &names) {
    QStringList out;
    out.reserve(names.size());
    for (const QString &n : names) out << quoteName(n);
    return out.join(QLatin1Char('.'));
}

QString canonical(const QString &path) { return canonical(split(path)); }

void assign(ValueMap &fields, const QStringList &names, const Value &value) {
    if (names.isEmpty()) return;
    if (names.size() == 1) {
        // A missing value deletes the leaf instead of being stored.
        if (value.isMissing()) fields.remove(names.first());
        else fields.insert(names.first(), value);
        return;
    }
    // The nested map is copied out, changed recursively and stored back, so assigning
    // ["a","b","c"] rebuilds each map along the path.
    ValueMap inner = fields.value(names.first()).toMap();
    assign(inner, names.mid(1), value);
    fields.insert(names.first(), Value(inner));
}

} // namespace platform::firestore::field_path
