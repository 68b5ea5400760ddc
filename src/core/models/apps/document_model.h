#pragma once

#include "platform/firestore/value.h"

#include <QList>
#include <QString>

namespace core {

// One field of a company or its responsible user rejected by the reviewer.
class DocumentModel {
public:
    QString nome;  // the key of the rejected field
    QString campo; // carried as read

    static DocumentModel create();
    static QList<DocumentModel> fromMapList(const platform::firestore::ValueList &list);
    static platform::firestore::ValueList toMapList(const QList<DocumentModel> &list);
    platform::firestore::ValueMap toMap() const;

    bool operator==(const DocumentModel &) const = default;
};

} // namespace core
