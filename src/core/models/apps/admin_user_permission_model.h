#pragma once

namespace core {

// An empty record; nothing stores or reads it.
class AdminUserPermissionModel {
public:
    static AdminUserPermissionModel create() { return AdminUserPermissionModel(); }
};

} // namespace core
