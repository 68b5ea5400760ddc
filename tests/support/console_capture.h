#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testing_support {

// Collects the debug console's lines while alive, to check what a call logs
// and what never reaches the console.
class ConsoleCapture {
public:
    ConsoleCapture() {
        all().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            all().append(text);
        });
    }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const { return all(); }
    QString joined() const { return all().join(u'\n'); }
    // How many lines hold part.
    int count(const QString &part) const { return int(all().filter(part).size()); }

private:
    static QStringList &all() {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler m_previous;
};

} // namespace testing_support
