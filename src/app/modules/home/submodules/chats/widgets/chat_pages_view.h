#pragma once

#include <QEasingCurve>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// The right-hand side of the chats section: pages side by side, one shown at
// a time, moved to at once or with a slide. A page's widget is built when it
// comes into view and discarded once it is out of view, so its state lives
// only while it is shown.
class ChatPagesView : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *()>;

    explicit ChatPagesView(QList<PageFactory> pages, QWidget *parent = nullptr);

    // The page shown, or being moved to.
    int page() const { return _target; }
    // The widget of a page while it exists (nullptr otherwise).
    QWidget *pageWidget(int index) const;
    bool isAnimating() const;

    void jumpToPage(int index);
    void animateToPage(int index, int durationMs = 300, QEasingCurve curve = QEasingCurve::OutCubic);

    // Tests shorten the slide.
    static void setAnimationScale(qreal scale);

Q_SIGNALS:
    void pageChanged(int page);
    // A move ended with the page fully in view.
    void settled(int page);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void ensurePage(int index);
    void place();
    void settle();

    QList<PageFactory> _factories;
    QList<QWidget *> _widgets;
    qreal _position = 0;
    int _target = 0;
    QVariantAnimation *_animation;
};
