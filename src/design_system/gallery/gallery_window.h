#pragma once

#include <QWidget>

class QScrollArea;

namespace design::gallery {

// The design system on one scrollable page, every component in its states,
// with its own overlay host so the dialogs and toasts can be tried.
class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget *parent = nullptr);

    // The whole page, including what is scrolled out of view.
    QWidget *page() const { return m_page; }
    // Titles of the sections on the page, in order.
    QStringList sectionTitles() const;

private:
    QScrollArea *m_scroll;
    QWidget *m_page;
};

} // namespace design::gallery
