#pragma once

#include "platform/firestore/value.h"

#include <QString>
#include <QStringList>

namespace platform::firestore {

// Field paths as the caller writes them: dot-separated names, where a name
// that holds a dot (or any character outside [A-Za-z0-9_]) may be
// back-quoted ("a.`b.c`"). Names that need no quoting may be written plain
// even with blanks ("chave CTE"): only dots separate.
namespace field_path {

// The names of a path; throws PlatformError(InvalidArgument) for an empty
// path, an empty name or an unterminated back-quote.
QStringList split(const QString &path);

// One name in the service's form: plain when it is [A-Za-z_][A-Za-z0-9_]*,
// back-quoted (with ` and \ escaped) otherwise.
QString quoteName(const QString &name);

// The canonical wire form of a path: each name quoted as needed, joined by dots.
QString canonical(const QString &path);
QString canonical(const QStringList &names);

// Puts value at names inside fields, creating nested maps on the way.
// A missing value leaves nothing there (the field is deleted by a masked write).
void assign(ValueMap &fields, const QStringList &names, const Value &value);

} // namespace field_path
} // namespace platform::firestore
