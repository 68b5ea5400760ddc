#pragma once

namespace sandbox {
class RouteTable;
// Fills the table with every stand-in's routes (see routes.cpp).
void registerAllRoutes(RouteTable &table);
} // namespace sandbox
