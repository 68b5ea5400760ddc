#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace design {

// Shows a tool tip below a widget after the pointer rests on it for a delay of
// our own (Qt's default wait differs), and hides it on leave or press.
class DelayedToolTip : public QObject {
    Q_OBJECT
public:
    DelayedToolTip(QWidget *target, QString text, int delayMs = 600);
    void setText(const QString &text) { m_text = text; }
    QString text() const { return m_text; }
    int delayMs() const { return m_timer.interval(); }
    bool isPending() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNow();
    QWidget *m_target;
    QString m_text;
    QTimer m_timer;
};

} // namespace design
