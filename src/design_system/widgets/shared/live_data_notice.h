#pragma once

#include <QLabel>

namespace design {

// A line over a live list, shown while its data may be late (the live stream
// is away and the list is read again at an interval): the list's own error
// text, then why. Hidden while the data is live.
class LiveDataNotice : public QLabel {
    Q_OBJECT
public:
    // prefix: the list's error text before the reason, e.g. "Erro ao carregar conversas.\nErro: ".
    explicit LiveDataNotice(QString prefix, QWidget *parent = nullptr);

private:
    void refresh();

    QString m_prefix;
};

} // namespace design
