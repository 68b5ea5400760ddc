#pragma once

#include "core/models/apps/warehouse_model.h"
#include "platform/stream.h"

#include <QCoroTask>
#include <QList>
#include <memory>

class WarehouseRepository;

// What the screens ask about warehouses; every call goes to the repository
// unchanged. No state of its own, so nothing to observe.
class WarehouseController {
public:
    explicit WarehouseController(std::shared_ptr<WarehouseRepository> repository);

    QCoro::Task<core::WarehouseModel> getWarehouse(QString companyId, QString warehouseId);
    QCoro::Task<QList<core::WarehouseModel>> getWarehouseList(QString cnpj);
    platform::Stream<QList<core::WarehouseModel>> streamWarehouseList(const QString &cnpj) const;
    QCoro::Task<bool> createWarehouse(QString cnpj, core::WarehouseModel warehouse);
    QCoro::Task<void> updateWarehouse(QString cnpj, core::WarehouseModel warehouse);

    WarehouseRepository &repository() const { return *_repository; }

private:
    std::shared_ptr<WarehouseRepository> _repository;
};
