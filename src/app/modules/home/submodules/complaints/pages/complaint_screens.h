#pragma once

#include <memory>

class ComplaintsController;
class FreightController;
class HomeController;

// The controllers every complaint screen reaches, from the router's
// container unless a test gives its own.
struct ComplaintScreens {
    std::shared_ptr<HomeController> home;
    std::shared_ptr<FreightController> freights;
    std::shared_ptr<ComplaintsController> complaints;

    static ComplaintScreens fromContainer();
};
