/*
 * Maps one company's warehouse collection in the database to WarehouseModel values. warehousesOf
 * builds the collection path under the companies reference; reads convert documents with
 * WarehouseModel::fromDocument, and writes send toMap(). Methods taking a CNPJ first pass it
 * through DataTools::getOnlyNumbers, while getWarehouse uses its company id as given.
 */
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"

#include "core/utils/data_tools.h"
#include "platform/errors.h"

using core::DataTools;
using core::WarehouseModel;
using platform::firestore::Document;
using platform::firestore::ValueMap;

namespace {

const QString kWarehouses = QStringLiteral("galpoes");

QList<WarehouseModel> warehousesFrom(const QList<Document> &docs) {
    QList<WarehouseModel> list;
    list.reserve(docs.size());
    for (const Document &d : docs) list.append(WarehouseModel::fromDocument(d));
    return list;
}

} // namespace

WarehouseRepository::WarehouseRepository(FiredartRefs refs) : _refs(std::move(refs)) {}

platform::firestore::CollectionReference WarehouseRepository::warehousesOf(const QString &companyId) const {
    return _refs.companiesRef.document(companyId).collection(kWarehouses);
}

QCoro::Task<WarehouseModel> WarehouseRepository::getWarehouse(QString companyId, QString warehouseId) {
    const auto ref = warehousesOf(companyId).document(warehouseId);
    std::optional<Document> doc;
    try {
        // Only a missing document turns into the blank warehouse; any other error propagates to
        // the caller.
        doc = co_await ref.get();
    } catch (const platform::NotFoundError &) {
        co_return WarehouseModel::newInstance();
    }
    co_return WarehouseModel::fromDocument(*doc);
}

QCoro::Task<QList<WarehouseModel>> WarehouseRepository::getWarehouseList(QString cnpj) {
    const auto collection = warehousesOf(DataTools::getOnlyNumbers(cnpj));
    const QList<Document> docs = co_await collection.get();
    co_return warehousesFrom(docs);
}

platform::Stream<QList<WarehouseModel>> WarehouseRepository::streamWarehouseList(const QString &cnpj) const {
    // Each snapshot of the collection is converted in full, in the order the database gives.
    return warehousesOf(DataTools::getOnlyNumbers(cnpj)).stream().map(warehousesFrom);
}

QCoro::Task<bool> WarehouseRepository::createWarehouse(QString cnpj, WarehouseModel warehouse) {
    const auto collection = warehousesOf(DataTools::getOnlyNumbers(cnpj));
    // Check then add: two users of one company adding the same nickname at
    // the same moment can both get through; the database has no unique key.
    const auto sameName = collection.whereEqualTo(QStringLiteral("nome"), warehouse.nome);
    const QList<Document> taken = co_await sameName.get();
    // The nickname match is an exact equality query run by the database; any hit refuses the add.
    if (!taken.isEmpty()) co_return false;
    // The id the database assigns is not returned; the caller learns only that the add happened.
    co_await collection.add(warehouse.toMap());
    co_return true;
}

QCoro::Task<void> WarehouseRepository::updateWarehouse(QString cnpj, WarehouseModel warehouse) {
    const auto ref = warehousesOf(DataTools::getOnlyNumbers(cnpj)).document(warehouse.id);
    const ValueMap stored = warehouse.toMap();
    co_await ref.update(stored);
}
