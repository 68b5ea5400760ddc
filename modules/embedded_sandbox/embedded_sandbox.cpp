// The sandbox the program embeds, behind the interface it loads.

#include "sandbox/demo/demo_world.h"
#include "sandbox/embedded.h"
#include "sandbox/sandbox.h"
#include "sandbox/website/website_routes.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace {

class EmbeddedSandbox final : public sandbox::embedded::Embedded {
public:
    bool start(const QString &dataDir, quint16 port, QString *error) override {
        const bool firstStart = sandbox::demo::isFreshDataFolder(dataDir);
        // Nothing listens before sign-in: Listen starts when the first stream asks for its port.
        m_box.setListenOnDemand(true);
        if (!m_box.start(dataDir, port, error)) return false;
        // Tests get empty folders of their own; they seed the demo when they want it.
        // Seeding takes longer than building the window: the two go side by side.
        if (firstStart && !QStandardPaths::isTestModeEnabled())
            m_box.beforeServing([dir = m_box.dataDir()](sandbox::Services &s) { sandbox::demo::seedFirstStart(s, dir); });
        return true;
    }
    sandbox::embedded::SettingList clientSettings() const override { return m_box.clientSettings(); }
    QUrl baseUrl() const override { return m_box.baseUrl(); }
    QString dataDir() const override { return m_box.dataDir(); }
    quint16 listenPort() const override { return m_box.listenPort(); }
    quint16 startListen() override { return m_box.startListen(); }
    QString supportPhone() const override { return sandbox::website::supportPhone(); }

private:
    sandbox::Sandbox m_box;
};

} // namespace

extern "C" Q_DECL_EXPORT sandbox::embedded::Embedded *drovana_create_embedded_sandbox() { return new EmbeddedSandbox; }
