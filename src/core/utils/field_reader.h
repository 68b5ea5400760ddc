#pragma once

#include "platform/errors.h"
#include "platform/firestore/document.h"
#include "platform/firestore/value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QList>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Strict reading of document maps, shared by every record. A key that breaks
// its rule throws platform::DecodeError whose message begins with the key path
// ("endereco_partida.numero: expected integer, found double").
namespace core::fields {

using platform::firestore::Document;
using platform::firestore::Value;
using platform::firestore::ValueList;
using platform::firestore::ValueMap;

[[noreturn]] void fail(const QString &path, const QString &problem);

// The value under key, failing when it is missing or null.
Value present(const ValueMap &map, const QString &key);
bool isAbsent(const ValueMap &map, const QString &key); // missing or null

QString text(const ValueMap &map, const QString &key);
// Missing or null gives the fallback; any other value must be a text.
QString textOr(const ValueMap &map, const QString &key, const QString &fallback = {});
// Missing fails, null gives nullopt, otherwise a text.
std::optional<QString> textOrNull(const ValueMap &map, const QString &key);
// Missing or null gives nullopt, otherwise a text.
std::optional<QString> optionalText(const ValueMap &map, const QString &key);

bool boolean(const ValueMap &map, const QString &key);
qint64 integer(const ValueMap &map, const QString &key);
int int32(const ValueMap &map, const QString &key);
// An integer or a floating-point value, as floating point.
double number(const ValueMap &map, const QString &key);
// A timestamp, in local time.
QDateTime dateTime(const ValueMap &map, const QString &key);
// An ISO 8601 text, in local time.
QDateTime isoDateTime(const ValueMap &map, const QString &key);
ValueMap map(const ValueMap &map, const QString &key);
ValueList list(const ValueMap &map, const QString &key);
// A list whose items must all be texts.
QStringList textList(const ValueMap &map, const QString &key);
// Missing or null gives an empty list; otherwise as textList.
QStringList textListOr(const ValueMap &map, const QString &key);

// Missing or null gives empty bytes; otherwise a text of standard Base64.
QByteArray optionalImage(const ValueMap &map, const QString &key);
// Images are stored as Base64 text (never the bytes type); empty bytes as "".
Value imageValue(const QByteArray &bytes);
std::optional<QByteArray> decodeBase64(const QString &text);

// Runs a nested reader, putting prefix in front of the key path of its failure.
template <class F>
auto nested(const QString &prefix, F &&read) -> decltype(read()) {
    try {
        return read();
    } catch (const platform::DecodeError &e) {
        const QString inner = e.message();
        throw platform::DecodeError(prefix + (inner.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral("."))
                                    + inner);
    }
}

// Reads the map under key (strictly) with read(map), naming key in a failure inside it.
template <class F>
auto nestedMap(const ValueMap &parent, const QString &key, F &&read) {
    const ValueMap inner = map(parent, key);
    return nested(key, [&] { return read(inner); });
}

// Reads every item of the list under key as a map with read(map).
template <class F>
auto mapItems(const ValueList &items, F &&read) {
    QList<decltype(read(ValueMap()))> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = QStringLiteral("[%1]").arg(i);
        if (!items[i].isMap()) fail(path, QStringLiteral("expected map, found %1").arg(items[i].kindName()));
        out.append(nested(path, [&] { return read(items[i].toMap()); }));
    }
    return out;
}

// Runs a document reader, naming the document after the key path of its failure.
template <class F>
auto inDocument(const Document &document, F &&read) -> decltype(read()) {
    try {
        return read();
    } catch (const platform::DecodeError &e) {
        throw platform::DecodeError(e.message() + QStringLiteral(" (document %1)").arg(document.path));
    }
}

// Logs a document that a list leaves out, with its path and the reader's reason.
void logLeftOut(const Document &document, const platform::DecodeError &error);

// What read makes of every document, in order. One that breaks its reader is
// left out and logged with its path: a peer's bad record hides only itself.
template <class F>
auto readEach(const QList<Document> &documents, F &&read) {
    QList<std::decay_t<decltype(read(documents.front()))>> out;
    out.reserve(documents.size());
    for (const Document &d : documents) {
        try {
            out.append(read(d));
        } catch (const platform::DecodeError &e) {
            logLeftOut(d, e);
        }
    }
    return out;
}

template <class T>
QList<T> readEach(const QList<Document> &documents) {
    return readEach(documents, [](const Document &d) { return T::fromDocument(d); });
}

// A JSON reply as document values: integers and floating-point numbers stay apart.
Value fromJson(const nlohmann::ordered_json &json);
Value fromJson(const nlohmann::json &json);

} // namespace core::fields
