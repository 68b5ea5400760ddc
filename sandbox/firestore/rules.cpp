#include "sandbox/firestore/rules.h"

#include "sandbox/firestore/document_store.h"
#include "sandbox/firestore/values.h"

namespace sandbox::firestore::rules {

namespace {

const QString kFreights = QStringLiteral("fretes");
const QString kFiscalRecords = QStringLiteral("documentos_fiscais");

// The freight, emitter and key an earlier version stored on number documents.
const QString kLegacyFreight = QStringLiteral("id_frete");
const QStringList kLegacyFields{kLegacyFreight, QStringLiteral("cnpj_emitente"), QStringLiteral("chave_acesso")};

// nCT and nMDFe have nine digits; a code is whatever the issuers count up to.
constexpr qint64 kMaxNumber = 999999999;
constexpr qint64 kMaxCode = 2147483647;

enum class NumberKind { None, Cte, Mdfe, CteMarker, MdfeMarker };

// What a document path is to the number rules: a document directly under a
// root collection of theirs, or None.
NumberKind numberKindOf(const QString &path) {
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash <= 0 || path.indexOf(QLatin1Char('/'), slash + 1) >= 0) return NumberKind::None;
    const QStringView collection = QStringView(path).first(slash);
    if (collection == u"cte") return NumberKind::Cte;
    if (collection == u"mdfe") return NumberKind::Mdfe;
    if (collection == u"numeracao_cte") return NumberKind::CteMarker;
    if (collection == u"numeracao_mdfe") return NumberKind::MdfeMarker;
    return NumberKind::None;
}

[[noreturn]] void deny() { fail(403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions.")); }

std::optional<qint64> integerField(const Json &fields, const QString &key) {
    const Json *v = findField(fields, {key});
    if (!v || !v->is_object() || !v->contains("integerValue") || !(*v)["integerValue"].is_string()) return std::nullopt;
    bool ok = false;
    const qint64 n = QString::fromStdString((*v)["integerValue"].get<std::string>()).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

bool isNullValue(const Json &v) { return v.is_object() && v.contains("nullValue"); }

bool inRange(const std::optional<qint64> &n, qint64 low, qint64 high) { return n && *n >= low && *n <= high; }

// The fields a new number document may hold, as the issuers write them.
bool isNewNumberDocument(NumberKind kind, const QString &path, const Json &fields) {
    QStringList allowed;
    bool ok = false;
    switch (kind) {
    case NumberKind::Cte:
        allowed = {QStringLiteral("nCT"), QStringLiteral("chave CTE")};
        ok = inRange(integerField(fields, allowed[0]), 1, kMaxNumber);
        break;
    case NumberKind::Mdfe:
        allowed = {QStringLiteral("nMDFe"), QStringLiteral("cMDFe"), QStringLiteral("chave MDFe")};
        ok = inRange(integerField(fields, allowed[0]), 1, kMaxNumber) && inRange(integerField(fields, allowed[1]), 0, kMaxCode);
        break;
    case NumberKind::CteMarker:
    case NumberKind::MdfeMarker: {
        allowed = {QStringLiteral("numero")};
        if (kind == NumberKind::MdfeMarker) allowed.append(QStringLiteral("codigo"));
        const std::optional<qint64> number = integerField(fields, allowed[0]);
        ok = inRange(number, 1, kMaxNumber) && QString::number(*number) == path.mid(path.indexOf(QLatin1Char('/')) + 1) &&
             (kind == NumberKind::CteMarker || inRange(integerField(fields, allowed[1]), 0, kMaxCode));
        break;
    }
    case NumberKind::None:
        return true;
    }
    // The placeholder texts the issuers write, never a key.
    const QString placeholder = kind == NumberKind::Cte ? QStringLiteral("Chave CTE") : QStringLiteral("Chave MDFe");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (!allowed.contains(name)) return false;
        if (name.startsWith(QLatin1String("chave")) &&
            !(it->is_object() && it->contains("stringValue") && (*it)["stringValue"] == placeholder.toStdString()))
            return false;
    }
    return ok;
}

// An existing number document keeps its numbers: only the earlier version's
// freight, emitter and key may go (removed or set to null).
bool isKeptNumberDocument(const Json &before, const Json &after) {
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (kLegacyFields.contains(name)) {
            if (!isNullValue(*it)) return false;
        } else if (!before.contains(it.key()) || before[it.key()] != *it) {
            return false;
        }
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!kLegacyFields.contains(QString::fromStdString(it.key())) && !after.contains(it.key())) return false;
    return true;
}

// Whether a read with mask returns any non-null earlier freight, emitter or key.
bool returnsLegacyKeys(const Json &fields, const QList<QStringList> &mask) {
    for (const QString &name : kLegacyFields) {
        const Json *v = findField(fields, {name});
        if (!v || isNullValue(*v)) continue;
        if (mask.isEmpty()) return true;
        for (const QStringList &path : mask)
            if (!path.isEmpty() && path.first() == name) return true;
    }
    return false;
}

// The freight whose fiscal record a path lies in, or "" when it lies elsewhere.
QString fiscalFreightOf(const QStringList &segments) {
    if (segments.size() >= 3 && segments[0] == kFreights && segments[2] == kFiscalRecords) return segments[1];
    return {};
}

QString textField(const std::optional<StoredDocument> &doc, const QString &key) {
    if (!doc) return {};
    const Json *v = findField(doc->fields, {key});
    if (!v || !v->contains("stringValue")) return {};
    return QString::fromStdString((*v)["stringValue"].get<std::string>());
}

void requireOwner(Services &s, const QString &uid, const QString &freightId) {
    if (freightId.isEmpty() || freightId.contains(QLatin1Char('/'))) deny();
    const QString owner = textField(getDocument(s, kFreights + QLatin1Char('/') + freightId), QStringLiteral("id_empresa"));
    const QString company = uid.isEmpty() ? QString()
                                          : textField(getDocument(s, QStringLiteral("usuarios/") + uid),
                                                      QStringLiteral("cnpj_empresa"));
    if (owner.isEmpty() || owner != company) deny();
}

} // namespace

void checkDocument(Services &s, const QString &uid, const QString &path) {
    const QString freight = fiscalFreightOf(path.split(QLatin1Char('/')));
    if (!freight.isEmpty()) requireOwner(s, uid, freight);
}

void checkCollection(Services &s, const QString &uid, const QString &parent, const QString &collectionId,
                     bool allDescendants) {
    const QStringList above = parent.isEmpty() ? QStringList() : parent.split(QLatin1Char('/'));
    QStringList segments = above;
    segments.append(collectionId);
    if (const QString freight = fiscalFreightOf(segments); !freight.isEmpty()) {
        requireOwner(s, uid, freight);
        return;
    }
    // Fiscal records of several freights at once: only below one freight of the caller's.
    if (allDescendants && collectionId == kFiscalRecords) {
        if (above.size() == 2 && above[0] == kFreights) requireOwner(s, uid, above[1]);
        else deny();
    }
}

void checkRead(Services &s, const QString &uid, const StoredDocument &doc, const QList<QStringList> &mask) {
    const NumberKind kind = numberKindOf(doc.path);
    if (kind != NumberKind::Cte && kind != NumberKind::Mdfe) return;
    const Json fields = allFields(doc);
    if (!returnsLegacyKeys(fields, mask)) return;
    // A projected document holds only the asked fields; the freight named is the stored one's.
    std::optional<StoredDocument> stored;
    const Json *freight = findField(fields, {kLegacyFreight});
    if (!freight && (stored = getDocument(s, doc.path))) freight = findField(stored->fields, {kLegacyFreight});
    if (!freight || !freight->is_object() || !freight->contains("stringValue")) deny();
    requireOwner(s, uid, QString::fromStdString((*freight)["stringValue"].get<std::string>()));
}

NumberWrites::NumberWrites(Services &s, const QString &uid, const QStringList &paths) : m_s(s), m_uid(uid) {
    for (const QString &path : paths)
        if (numberKindOf(path) != NumberKind::None && !m_before.count(path)) m_before.emplace(path, getDocument(s, path));
}

void NumberWrites::check() const {
    for (const auto &[path, before] : m_before) {
        const std::optional<StoredDocument> after = getDocument(m_s, path);
        if (after && before && after->updateMicros == before->updateMicros) continue; // not written after all
        // An earlier version's key is its company's to move or lose.
        if (before && returnsLegacyKeys(before->fields, {})) checkRead(m_s, m_uid, *before, {});
        // Removing a number is safe: the markers and the ordered query cover the gap.
        if (!after) continue;
        const bool allowed = before ? isKeptNumberDocument(before->fields, after->fields)
                                    : isNewNumberDocument(numberKindOf(path), path, after->fields);
        if (!allowed) deny();
    }
}

} // namespace sandbox::firestore::rules
