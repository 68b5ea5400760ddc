#pragma once

#include <QString>
#include <QWidget>

namespace design {

// A money value as the freight cards show it: "R$ " in a smaller grey face
// and the number in a large dark one, on one baseline. Mouse presses pass
// through to the card.
class PriceLine : public QWidget {
    Q_OBJECT
public:
    explicit PriceLine(QString number, QWidget *parent = nullptr);

    QString number() const { return m_number; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_number;
};

} // namespace design
