#pragma once

#include "platform/firestore/firestore.h"

// The collections every data-access class reaches. Building one reads and
// writes nothing; the document-database client must already exist.
class FiredartRefs {
public:
    FiredartRefs(); // from the program's client
    explicit FiredartRefs(const platform::firestore::Firestore &db);

    platform::firestore::CollectionReference companiesRef;
    platform::firestore::CollectionReference freightsRef;
    platform::firestore::CollectionReference driversRef;
    platform::firestore::CollectionReference usersRef;
    platform::firestore::CollectionReference chatsRef;
    platform::firestore::CollectionReference cteRef;
    platform::firestore::CollectionReference mdfeRef;
    platform::firestore::CollectionReference complaintsRef;

    const platform::firestore::Firestore &db() const { return *m_db; }

private:
    const platform::firestore::Firestore *m_db;
};
