#pragma once

#include "platform/router/module.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace platform::router {

// Looks bound objects up in the active modules, innermost first.
class Injector {
public:
    virtual ~Injector() = default;

    template <class T>
    std::shared_ptr<T> get() {
        return std::static_pointer_cast<T>(resolve(std::type_index(typeid(T))));
    }

    // Whether an instance of T exists now (no lazy creation).
    template <class T>
    bool has() const {
        return exists(std::type_index(typeid(T)));
    }

protected:
    virtual std::shared_ptr<void> resolve(std::type_index type) = 0;
    virtual bool exists(std::type_index type) const = 0;
};

class BindNotFound : public std::logic_error {
public:
    explicit BindNotFound(const std::string &what) : std::logic_error(what) {}
};

} // namespace platform::router
