/*
 * Administrative operations on the sandbox store: wiping it, loading accounts and documents from a
 * JSON seed, toggling an account's disabled flag, and listing sent e-mails. Each works through
 * Services and the identity and firestore helpers. seed writes everything inside one DbTransaction
 * and commits only after every entry has been checked and written; any throw skips the commit.
 */
#include "sandbox/admin/admin_operations.h"

#include "sandbox/firestore/document_store.h"
#include "sandbox/identity/accounts.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"

#include <stdexcept>

namespace sandbox::admin {

void reset(Services &services) {
    // Every table but meta is emptied; logWrite and documentChanged are then called with empty
    // arguments, and only afterwards is meta cleared of every key but lastWriteMicros, which
    // survives the reset.
    services.db().clearAllTables({QStringLiteral("meta")});
    firestore::logWrite(services, {});
    services.documentChanged({});
    services.db().run("DELETE FROM meta WHERE key <> 'lastWriteMicros'");
}

// A missing or null key gives an empty string; any other non-string value throws with its place,
// e.g. accounts[2]: "email" is not a text.
static QString text(const Json &j, const char *key, const std::string &where) {
    if (!j.contains(key) || j[key].is_null()) return {};
    if (!j[key].is_string()) throw std::runtime_error(where + ": \"" + key + "\" is not a text");
    return QString::fromStdString(j[key].get<std::string>());
}

void seed(Services &services, const Json &seed) {
    if (!seed.is_object()) throw std::runtime_error("the seed is not a JSON object");
    DbTransaction tx(services.db());
    if (seed.contains("accounts")) {
        if (!seed["accounts"].is_array()) throw std::runtime_error("\"accounts\" is not an array");
        int i = 0;
        for (const Json &a : seed["accounts"]) {
            const std::string where = "accounts[" + std::to_string(i++) + "]";
            if (!a.is_object()) throw std::runtime_error(where + " is not an object");
            const QString email = identity::normalizeEmail(text(a, "email", where));
            const QString password = text(a, "password", where);
            if (!identity::isValidEmail(email)) throw std::runtime_error(where + ": invalid e-mail");
            // QString size counts UTF-16 units, so six of them pass.
            if (password.size() < 6) throw std::runtime_error(where + ": the password needs 6 characters or more");
            if (identity::findByEmail(services, email)) throw std::runtime_error(where + ": the e-mail already exists");
            identity::Account acc = identity::create(services, email, password, text(a, "displayName", where),
                                                     text(a, "localId", where));
            // disabled defaults to false; a disabled account is created first, then saved again
            // with the flag set.
            if (a.value("disabled", false)) {
                acc.disabled = true;
                identity::save(services, acc);
            }
        }
    }
    if (seed.contains("documents")) {
        if (!seed["documents"].is_array()) throw std::runtime_error("\"documents\" is not an array");
        int i = 0;
        for (const Json &d : seed["documents"]) {
            const std::string where = "documents[" + std::to_string(i++) + "]";
            if (!d.is_object()) throw std::runtime_error(where + " is not an object");
            const QString path = text(d, "path", where);
            Json fields;
            // "fields" is taken as given and wins when both are present; "data" is plain JSON
            // converted by plainToFields; with neither, the document gets no fields.
            if (d.contains("fields")) fields = d["fields"];
            else if (d.contains("data")) fields = firestore::plainToFields(d["data"], where);
            else fields = Json::object();
            firestore::seedDocument(services, path, fields, where);
        }
    }
    tx.commit();
}

bool setAccountDisabled(Services &services, const QString &email, bool disabled) {
    auto a = identity::findByEmail(services, email);
    // Returns false when no account has that e-mail; the e-mail is looked up as given, without the
    // normalizeEmail that seed applies.
    if (!a) return false;
    a->disabled = disabled;
    identity::save(services, *a);
    return true;
}

Json sentEmails(Services &services) { return identity::sentEmails(services); }

} // namespace sandbox::admin
