/*
 * Builds the collection references from a document-database client. The default constructor passes
 * on the program's single instance, and the other constructor names each collection once and keeps
 * only the client's address, so that client must outlive the object.
 */
#include "core/database/references.h"

using platform::firestore::Firestore;

FiredartRefs::FiredartRefs() : FiredartRefs(Firestore::instance()) {}

FiredartRefs::FiredartRefs(const Firestore &db)
    : companiesRef(db.collection(QStringLiteral("empresas"))),
      freightsRef(db.collection(QStringLiteral("fretes"))),
      driversRef(db.collection(QStringLiteral("motoristas"))),
      usersRef(db.collection(QStringLiteral("usuarios"))),
      chatsRef(db.collection(QStringLiteral("chats"))),
      cteRef(db.collection(QStringLiteral("cte"))),
      mdfeRef(db.collection(QStringLiteral("mdfe"))),
      complaintsRef(db.collection(QStringLiteral("administrativo/drovana/reclamacoes"))),
      m_db(&db) {}
