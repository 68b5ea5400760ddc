/*
 * A blank white widget that carries the given name as its object name.
 */
#include "app/empty_page.h"

EmptyPage::EmptyPage(const QString &name, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}
