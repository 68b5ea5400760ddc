#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace platform {

// Every debug line that shows a URL or a header goes through these, so no
// key, token or password reaches the console.
QString redactUrl(const QUrl &url);
QString redactUrl(const QString &url);
QByteArray redactHeader(const QByteArray &name, const QByteArray &value);
QString redactHeaders(const QList<QPair<QByteArray, QByteArray>> &headers);
// Strips query strings, bearer/basic credentials and key=... fragments from
// free text such as an error message.
QString redactText(const QString &text);

} // namespace platform
