/*
 * Passes each warehouse request from the screens to a shared WarehouseRepository without changing
 * it. The four coroutine methods copy the shared pointer into a local before awaiting. The stream
 * method returns the repository's stream directly.
 */
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"

#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"

using core::WarehouseModel;

// The pointer must not be null, because every method and repository() dereference it.
WarehouseController::WarehouseController(std::shared_ptr<WarehouseRepository> repository)
    : _repository(std::move(repository)) {}

// Each call keeps the repository alive until its task ends, so a task still
// running when the home module is left does not outlive its repository.
QCoro::Task<WarehouseModel> WarehouseController::getWarehouse(QString companyId, QString warehouseId) {
    const std::shared_ptr<WarehouseRepository> repository = _repository;
    co_return co_await repository->getWarehouse(std::move(companyId), std::move(warehouseId));
}

QCoro::Task<QList<WarehouseModel>> WarehouseController::getWarehouseList(QString cnpj) {
    const std::shared_ptr<WarehouseRepository> repository = _repository;
    co_return co_await repository->getWarehouseList(std::move(cnpj));
}

// This is not a coroutine: the repository is called at once and nothing is awaited, so no local
// copy of the pointer is taken.
platform::Stream<QList<WarehouseModel>> WarehouseController::streamWarehouseList(const QString &cnpj) const {
    return _repository->streamWarehouseList(cnpj);
}

QCoro::Task<bool> WarehouseController::createWarehouse(QString cnpj, WarehouseModel warehouse) {
    const std::shared_ptr<WarehouseRepository> repository = _repository;
    co_return co_await repository->createWarehouse(std::move(cnpj), std::move(warehouse));
}

// Update reports no result, unlike create's bool.
QCoro::Task<void> WarehouseController::updateWarehouse(QString cnpj, WarehouseModel warehouse) {
    const std::shared_ptr<WarehouseRepository> repository = _repository;
    co_await repository->updateWarehouse(std::move(cnpj), std::move(warehouse));
}
