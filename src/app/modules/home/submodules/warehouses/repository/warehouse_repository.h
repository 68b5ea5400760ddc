#pragma once

#include "core/database/references.h"
#include "core/models/apps/warehouse_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QList>

// A company's warehouses: "empresas" / CNPJ digits / "galpoes", one document
// per warehouse under an id the database assigns. Keeps no state between
// calls; failures of the database reach the caller.
class WarehouseRepository {
public:
    explicit WarehouseRepository(FiredartRefs refs);

    // The warehouse; the blank one (id "") when the document does not exist.
    // The company id is used as given (the stored id, already digits).
    QCoro::Task<core::WarehouseModel> getWarehouse(QString companyId, QString warehouseId);
    // Every warehouse of the company, in the database's order. The CNPJ may be formatted.
    QCoro::Task<QList<core::WarehouseModel>> getWarehouseList(QString cnpj);
    // The same list, live: a new one each time the collection changes.
    platform::Stream<QList<core::WarehouseModel>> streamWarehouseList(const QString &cnpj) const;
    // Adds the warehouse (its id is ignored); false, writing nothing, when the
    // company already has one with exactly that nickname.
    QCoro::Task<bool> createWarehouse(QString cnpj, core::WarehouseModel warehouse);
    // Replaces the nickname and address of the stored warehouse; a warehouse
    // deleted meanwhile is not brought back (NotFoundError).
    QCoro::Task<void> updateWarehouse(QString cnpj, core::WarehouseModel warehouse);

private:
    platform::firestore::CollectionReference warehousesOf(const QString &companyId) const;

    FiredartRefs _refs;
};
