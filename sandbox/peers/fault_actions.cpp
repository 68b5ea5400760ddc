// Deliberately broken documents, so the program's handling of bad stored
// data can be seen: a key removed, or a key holding a value of another type.
#include "sandbox/firestore/values.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"

namespace sandbox::peers {

namespace {

// Picks a value of a different Firestore kind from the stored one. Text becomes an integer, a
// boolean, number or timestamp becomes text, an array becomes a boolean, and a map becomes text.
// Any other kind becomes the integer 0.
Json otherType(const Json &value) {
    if (value.contains("stringValue")) return wire::integer(42);
    if (value.contains("booleanValue")) return wire::text(QStringLiteral("sim"));
    if (value.contains("integerValue") || value.contains("doubleValue")) return wire::text(QStringLiteral("muitos"));
    if (value.contains("timestampValue")) return wire::text(QStringLiteral("ontem"));
    if (value.contains("arrayValue")) return wire::boolean(true);
    if (value.contains("mapValue")) return wire::text(QStringLiteral("não é um mapa"));
    return wire::integer(0);
}

Json malform(Services &s, const Json &args) {
    const QString path = argText(args, "path");
    const QString dotted = argText(args, "field");
    const QString how = argText(args, "how", QStringLiteral("missing"));
    // The path shape is checked and the document and key are required before anything changes, so
    // a bad path or key leaves the store untouched.
    firestore::checkDocumentPath(path.split(QLatin1Char('/')), path);
    auto doc = requireDocument(s, path, QStringLiteral("Document"));
    const QStringList fieldPath = firestore::parseFieldPath(dotted);
    const Json *current = firestore::findField(doc.fields, fieldPath);
    if (!current) notFound(QStringLiteral("%1 has no key %2").arg(path, dotted));
    // The edit is made on a copy of the fields. An unknown "how" is refused here, after the
    // lookups.
    Json fields = doc.fields;
    if (how == QLatin1String("missing")) firestore::removeField(fields, fieldPath);
    else if (how == QLatin1String("wrong-type")) firestore::setField(fields, fieldPath, otherType(*current));
    else badArgument(QStringLiteral("\"how\" must be missing or wrong-type"));
    // The whole fields map is written back as the document with the next write time, rather than
    // as a path update.
    firestore::putDocument(s, path, firestore::normalizeFields(fields, QStringLiteral("fields")), s.nextWriteMicros());
    return {{"path", path.toStdString()}, {"field", dotted.toStdString()}, {"how", how.toStdString()}};
}

} // namespace

void addFaultActions(std::vector<PeerAction> &t) {
    // Registered as "malform", with "path" and "field" required and "how" optional, defaulting to
    // missing.
    t.push_back({QStringLiteral("malform"),
                 QStringLiteral("break a stored document: field=a.b how=missing|wrong-type"),
                 {QStringLiteral("path"), QStringLiteral("field")},
                 {QStringLiteral("how")},
                 malform});
}

} // namespace sandbox::peers
