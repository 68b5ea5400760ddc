#pragma once

#include "platform/router/injector.h"
#include "platform/router/module.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace platform::router {

// Maps full paths ("/", "/signUp/", "/home/") to pages through a module tree
// and owns the lifetime of each module's bound objects.
class Router : public QObject, public Injector {
    Q_OBJECT
public:
    explicit Router(std::shared_ptr<Module> root, QObject *parent = nullptr);
    ~Router() override;

    // The router of the running application (set by the constructor, cleared
    // by the destructor); screens look their controllers up through it.
    static Router *current();

    // Goes to a full path. The new page is built at once; the old page is
    // deleted later, and the objects of every module left behind are
    // discarded after that page is gone.
    void navigate(const QString &path);

    QString currentPath() const { return m_path; }
    QObject *currentPage() const { return m_page; }
    // Names of the modules on the current path, root first.
    QStringList activeModules() const;

Q_SIGNALS:
    void pageChanged(QObject *page);

protected:
    std::shared_ptr<void> resolve(std::type_index type) override;
    bool exists(std::type_index type) const override;

private:
    struct Instance {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    struct ActiveModule {
        std::shared_ptr<Module> module;
        std::vector<Instance> instances; // in creation order
    };

    void enter(const std::shared_ptr<Module> &module);
    static void discard(ActiveModule &active);
    std::shared_ptr<void> create(ActiveModule &active, const Module::Bind &bind);

    std::vector<ActiveModule> m_active; // root first
    QString m_path;
    QPointer<QObject> m_page;
    std::vector<std::type_index> m_creating;
};

} // namespace platform::router
