#pragma once

#include <QWidget>

// Stands in for a page whose screen is not part of this build yet.
class EmptyPage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPage(const QString &name, QWidget *parent = nullptr);
};
