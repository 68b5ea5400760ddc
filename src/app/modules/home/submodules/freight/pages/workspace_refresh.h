#pragma once

#include <memory>

class HomeController;

// Reads the signed-in company again in the background, so the workspace's
// protocol search follows a freight created or deleted. A failure is only
// logged: the search keeps the protocols it had.
void refreshCompanyInBackground(std::shared_ptr<HomeController> home);
