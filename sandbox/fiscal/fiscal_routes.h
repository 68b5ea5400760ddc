#pragma once

namespace sandbox {
class RouteTable;
// The fiscal service's account interface (its port 1337).
void registerFiscalAccountRoutes(RouteTable &table);
// The fiscal service's document manager (its port 8081).
void registerFiscalManagerRoutes(RouteTable &table);
} // namespace sandbox
