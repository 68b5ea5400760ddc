#pragma once

#include <QWidget>

namespace design {

// A white card with rounded corners and a soft shadow below it, the centre
// panel of the login and sign-up pages. The shadow takes 6 px on each side.
class RaisedCard : public QWidget {
public:
    explicit RaisedCard(QWidget *parent = nullptr, int shadowAlpha = 5) : QWidget(parent), m_shadowAlpha(shadowAlpha) {}

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_shadowAlpha;
};

} // namespace design
