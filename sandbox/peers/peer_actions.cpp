/*
 * Holds the table of named peer actions and runs one of them by name after checking its argument
 * keys, along with the helpers that actions use to read typed arguments from the JSON object. The
 * table is built once, on first use, from four add functions. runPeerAction looks up the name,
 * refuses unknown and missing keys, then runs the action, inside its own database transaction when
 * asked to. Every arg helper treats an absent key and a JSON null alike.
 */
#include "sandbox/peers/peer_actions.h"

#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

namespace sandbox::peers {

const std::vector<PeerAction> &peerActions() {
    // A static local, so the table is built once. The order of the add calls fixes the lookup
    // order, and on a duplicate name the first entry wins.
    static const std::vector<PeerAction> table = [] {
        std::vector<PeerAction> t;
        addDriverActions(t);
        addBackEndActions(t);
        addReviewDeskActions(t);
        addFaultActions(t);
        return t;
    }();
    return table;
}

const PeerAction *findPeerAction(const QString &name) {
    // A linear search by exact name; an unknown name gives nullptr.
    for (const PeerAction &a : peerActions())
        if (a.name == name) return &a;
    return nullptr;
}

Json runPeerAction(Services &services, const QString &name, const Json &args, bool ownTransaction) {
    const PeerAction *action = findPeerAction(name);
    if (!action) notFound(QStringLiteral("No peer action is called ") + name);
    if (!args.is_object()) badArgument(QStringLiteral("The arguments must be a JSON object."));
    // Every given key must be among the action's required or optional keys; the refusal lists the
    // keys it accepts.
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!action->required.contains(key) && !action->optional.contains(key))
            badArgument(QStringLiteral("%1 takes no argument \"%2\" (takes: %3)")
                            .arg(name, key, (action->required + action->optional).join(QStringLiteral(", "))));
    }
    // A required key only has to be present. A null value passes here and is left to the arg
    // helper the action calls.
    for (const QString &key : action->required)
        if (!args.contains(key.toStdString())) badArgument(QStringLiteral("%1 needs \"%2\"").arg(name, key));
    // Without ownTransaction the action runs within whatever the caller has open. With it, commit
    // is reached only when the action returns.
    if (!ownTransaction) return action->run(services, args);
    DbTransaction tx(services.db());
    Json result = action->run(services, args);
    tx.commit();
    return result;
}

// Absent, null and empty values are all refused here, since the fallback used is an empty text.
QString argText(const Json &args, const char *name) {
    const QString v = argText(args, name, QString());
    if (v.isEmpty()) badArgument(QStringLiteral("\"%1\" must be a non-empty text").arg(QLatin1String(name)));
    return v;
}

QString argText(const Json &args, const char *name, const QString &fallback) {
    if (!args.contains(name) || args[name].is_null()) return fallback;
    const Json &v = args[name];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    // An integer is accepted as its decimal text, e.g. 42 gives "42". Floats, booleans, arrays and
    // objects are refused.
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    badArgument(QStringLiteral("\"%1\" must be a text").arg(QLatin1String(name)));
}

double argNumber(const Json &args, const char *name, double fallback) {
    if (!args.contains(name) || args[name].is_null()) return fallback;
    const Json &v = args[name];
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        if (ok) return d;
    }
    badArgument(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(name)));
}

bool argBool(const Json &args, const char *name, bool fallback) {
    if (!args.contains(name) || args[name].is_null()) return fallback;
    const Json &v = args[name];
    if (v.is_boolean()) return v.get<bool>();
    // Only these six strings are accepted. A JSON number such as 1 is neither a boolean nor a
    // string, so it is refused.
    if (v.is_string()) {
        const std::string t = v.get<std::string>();
        if (t == "true" || t == "1" || t == "sim") return true;
        if (t == "false" || t == "0" || t == "nao") return false;
    }
    badArgument(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(name)));
}

QStringList argTextList(const Json &args, const char *name) {
    QStringList out;
    if (!args.contains(name) || args[name].is_null()) return out;
    const Json &v = args[name];
    // A comma-separated string is split before trimming, so "a, ,b" gives "a", "" and "b". Array
    // entries are kept untrimmed, and each must be a string.
    if (v.is_string()) {
        for (const QString &part : QString::fromStdString(v.get<std::string>()).split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.append(part.trimmed());
        return out;
    }
    if (!v.is_array()) badArgument(QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(name)));
    for (const Json &e : v) {
        if (!e.is_string()) badArgument(QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(name)));
        out.append(QString::fromStdString(e.get<std::string>()));
    }
    return out;
}

} // namespace sandbox::peers
