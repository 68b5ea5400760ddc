#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// Small layout helpers for gallery sections.
namespace design::gallery {

// A component with a caption under it.
QWidget *specimen(QWidget *component, const QString &caption);
// Specimens side by side, wrapping is not needed at the gallery's width.
QWidget *row(const QList<QWidget *> &items, int spacing = 24);
// Rows one under the other.
QWidget *column(const QList<QWidget *> &items, int spacing = 20);
// A caption-style label.
QWidget *caption(const QString &text);
// A frame that imitates a dimmed window, for previews of dialogs.
QWidget *stage(QWidget *content, QSize size, bool dimmed = true);

} // namespace design::gallery
