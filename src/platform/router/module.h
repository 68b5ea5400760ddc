#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace platform::router {

class Injector;

// A route with its binds. A module's singletons are created when the router
// enters the module, its lazy singletons on their first lookup; all of them
// are discarded when the router leaves every route of the module. The root
// module's objects live for the whole run.
class Module {
public:
    enum class BindKind { Singleton, LazySingleton };

    struct Bind {
        BindKind kind;
        std::type_index type;
        std::function<std::shared_ptr<void>(Injector &)> factory;
    };

    // A route either shows a page (built by the factory) or mounts a child module.
    struct Route {
        QString path;
        std::function<QObject *(Injector &)> page; // set for a page route
        std::shared_ptr<Module> child;             // set for a module route
    };

    virtual ~Module() = default;

    const std::vector<Bind> &binds() const { return m_binds; }
    const std::vector<Route> &routes() const { return m_routes; }
    virtual QString name() const = 0;

protected:
    template <class T>
    void singleton(std::function<std::shared_ptr<T>(Injector &)> factory) {
        addBind<T>(BindKind::Singleton, std::move(factory));
    }
    template <class T>
    void lazySingleton(std::function<std::shared_ptr<T>(Injector &)> factory) {
        addBind<T>(BindKind::LazySingleton, std::move(factory));
    }
    void page(const QString &path, std::function<QObject *(Injector &)> factory) {
        m_routes.push_back(Route{path, std::move(factory), nullptr});
    }
    void mount(const QString &path, std::shared_ptr<Module> child) {
        m_routes.push_back(Route{path, {}, std::move(child)});
    }

private:
    template <class T>
    void addBind(BindKind kind, std::function<std::shared_ptr<T>(Injector &)> factory) {
        m_binds.push_back(Bind{kind, std::type_index(typeid(T)),
                               [f = std::move(factory)](Injector &i) -> std::shared_ptr<void> { return f(i); }});
    }

    std::vector<Bind> m_binds;
    std::vector<Route> m_routes;
};

} // namespace platform::router
