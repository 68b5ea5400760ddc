/*
 * Declares a named warehouse with an address, its document id and the map conversions.
 */
#pragma once

#include "core/models/apps/address_model.h"
#include "platform/firestore/document.h"

namespace core {

class WarehouseModel {
public:
    // Filled from the document id on read.
    QString id;
    QString nome;
    AddressModel endereco;

    static WarehouseModel fromDocument(const platform::firestore::Document &document);
    static WarehouseModel newInstance();
    platform::firestore::ValueMap toMap() const;

    bool operator==(const WarehouseModel &) const = default;
};

} // namespace core
