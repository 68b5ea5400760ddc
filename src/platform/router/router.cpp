/*
 * Maps paths to pages and owns the objects bound by modules. It keeps a stack of active modules,
 * root first, each holding the objects its binds created. navigate walks the module tree from the
 * root, consuming one path segment per mounted module. It then keeps the prefix of active modules
 * that the new path shares, leaves the rest, enters the new ones (creating their singletons),
 * builds the page, and discards the left modules' objects only once the old page is destroyed.
 * resolve searches created instances and then binds from the innermost module outward, creating
 * lazy ones on demand; create keeps a stack of types under construction to detect cycles.
 */
#include "platform/router/router.h"

#include <QDebug>
#include <QStringList>
#include <algorithm>

namespace platform::router {

// The most recently constructed Router. A destructor clears it only if it still points to that
// router.
static Router *g_current = nullptr;

Router *Router::current() { return g_current; }

Router::Router(std::shared_ptr<Module> root, QObject *parent) : QObject(parent) {
    // The root's singletons are built before current() returns this router, so their factories
    // must use the Injector they are given.
    enter(root);
    g_current = this;
}

Router::~Router() {
    // The page goes first, so it never outlives the controllers it looked up.
    if (m_page) delete m_page.data();
    // Innermost module first, root last.
    while (!m_active.empty()) {
        discard(m_active.back());
        m_active.pop_back();
    }
    if (g_current == this) g_current = nullptr;
}

QStringList Router::activeModules() const {
    QStringList names;
    for (const auto &a : m_active) names << a.module->name();
    return names;
}

static QStringList segmentsOf(const QString &path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

void Router::navigate(const QString &path) {
    // Walk the module tree: each mounted module takes one path segment, and a
    // page route "/" of the innermost module shows the page.
    std::vector<std::shared_ptr<Module>> chain{m_active.front().module};
    const QStringList segments = segmentsOf(path);
    const Module::Route *pageRoute = nullptr;
    int index = 0;
    while (true) {
        const auto &module = chain.back();
        // For "/home/orders" the segments are ["home","orders"]: the root is asked for "/home",
        // the next module for "/orders", and past the last segment for "/".
        const QString want = index < segments.size() ? QLatin1Char('/') + segments.at(index) : QStringLiteral("/");
        const Module::Route *match = nullptr;
        // A child mounted at "/" only matches when no more specific route does.
        for (const auto &r : module->routes())
            if (r.path == want) match = &r;
        if (!match)
            for (const auto &r : module->routes())
                if (r.path == QLatin1String("/") && r.child) match = &r;
        if (!match) {
            qWarning().noquote() << "router: no route for" << path;
            return;
        }
        if (match->child) {
            // A child mounted at "/" consumes no segment.
            if (match->path != QLatin1String("/")) ++index;
            chain.push_back(match->child);
            continue;
        }
        // A page route must consume the final segment. For "/home/extra", where "/home" is a page,
        // 0 + 1 < 2 holds, so the path is refused.
        if (index + (match->path == QLatin1String("/") ? 0 : 1) < segments.size()) {
            qWarning().noquote() << "router: no route for" << path;
            return;
        }
        pageRoute = match;
        break;
    }

    // Leave the modules that are not on the new path.
    size_t keep = 0;
    while (keep < m_active.size() && keep < chain.size() && m_active[keep].module == chain[keep]) ++keep;
    // Filled innermost first. These modules are no longer searched by resolve, but their objects
    // stay alive here.
    std::vector<ActiveModule> left;
    while (m_active.size() > keep) {
        left.push_back(std::move(m_active.back()));
        m_active.pop_back();
    }
    // Entered before the page is built, so the page factory can resolve the new modules'
    // singletons.
    for (size_t i = keep; i < chain.size(); ++i) enter(chain[i]);

    m_path = path;
    // If the old page was already deleted elsewhere, old is null and the leftovers are discarded
    // at once.
    QPointer<QObject> old = m_page;
    m_page = pageRoute->page(*this);
    Q_EMIT pageChanged(m_page);

    // Shared so the connected lambda holds the vector beyond this call.
    auto leftovers = std::make_shared<std::vector<ActiveModule>>(std::move(left));
    if (old) {
        // The old page may still be running the slot that asked for this
        // navigation: delete it later, and its module's objects after it.
        QObject::connect(old, &QObject::destroyed, [leftovers] {
            for (auto &a : *leftovers) discard(a);
        });
        old->deleteLater();
    } else {
        for (auto &a : *leftovers) discard(a);
    }
}

void Router::enter(const std::shared_ptr<Module> &module) {
    m_active.push_back(ActiveModule{module, {}});
    for (const auto &bind : module->binds())
        if (bind.kind == Module::BindKind::Singleton) create(m_active.back(), bind);
}

void Router::discard(ActiveModule &active) {
    // Newest first, so an object never outlives what it was built from.
    while (!active.instances.empty()) active.instances.pop_back();
}

std::shared_ptr<void> Router::create(ActiveModule &active, const Module::Bind &bind) {
    // A factory that, directly or through others, resolves its own type hits this check. If A's
    // factory asks for B and B's asks for A, A is still on the stack and the lookup throws instead
    // of recursing forever.
    if (std::find(m_creating.begin(), m_creating.end(), bind.type) != m_creating.end())
        throw BindNotFound(std::string("circular bind: ") + bind.type.name());
    m_creating.push_back(bind.type);
    std::shared_ptr<void> object;
    try {
        object = bind.factory(*this);
    } catch (...) {
        // Popped on failure too, so a later lookup is not mistaken for a cycle.
        m_creating.pop_back();
        throw;
    }
    m_creating.pop_back();
    // Stored with the module that declared the bind, which may be outer to the innermost one, so
    // it lives exactly as long as that module.
    active.instances.push_back(Instance{bind.type, object});
    return object;
}

std::shared_ptr<void> Router::resolve(std::type_index type) {
    // Innermost first, so an inner module's bind shadows an outer one of the same type.
    for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
        for (const auto &inst : it->instances)
            if (inst.type == type) return inst.object;
        for (const auto &bind : it->module->binds())
            if (bind.type == type) return create(*it, bind);
    }
    throw BindNotFound(std::string("no bind for ") + type.name());
}

// Only objects already created count; binds that have not run yet do not.
bool Router::exists(std::type_index type) const {
    for (const auto &a : m_active)
        for (const auto &inst : a.instances)
            if (inst.type == type) return true;
    return false;
}

} // namespace platform::router
