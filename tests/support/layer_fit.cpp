/*
 * Checks whether a layer's content widget fits the window it sits in. The widget's rectangle must
 * lie inside the window, its size must not drop below its minimumSizeHint, and every visible
 * button outside a scroll area must lie within it. The first failed rule is returned as readable
 * text, and an empty string means the layer fits.
 */
#include "support/layer_fit.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

namespace testing_support {

namespace {

// Walks the parents from the button up to, but not including, content. A scroll area on that path
// means the button may legitimately be scrolled out of sight.
bool insideScrollingBody(const QWidget *w, const QWidget *content) {
    for (const QWidget *p = w->parentWidget(); p && p != content; p = p->parentWidget())
        if (qobject_cast<const QScrollArea *>(p)) return true;
    return false;
}

QString rectText(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

QString layerFitProblem(const QWidget *content) {
    if (!content || !content->window()) return QStringLiteral("no content");
    const QWidget *window = content->window();
    // The content's rectangle is expressed in the window's coordinates so it can be compared with
    // window->rect().
    const QRect inWindow(content->mapTo(window, QPoint(0, 0)), content->size());
    if (!window->rect().contains(inWindow))
        return QStringLiteral("content %1 leaves the window %2").arg(rectText(inWindow), rectText(window->rect()));
    const QSize least = content->minimumSizeHint();
    // For example, a hint of 300x200 against content 300x180 reports the content as squeezed.
    if (least.height() > content->height() || least.width() > content->width())
        return QStringLiteral("content %1 is squeezed below its minimum %2x%3")
            .arg(rectText(inWindow))
            .arg(least.width())
            .arg(least.height());
    for (const QAbstractButton *button : content->findChildren<QAbstractButton *>()) {
        // isVisibleTo judges visibility relative to content, so the check works even when the
        // window itself is not shown.
        if (!button->isVisibleTo(content) || insideScrollingBody(button, content)) continue;
        const QRect at(button->mapTo(content, QPoint(0, 0)), button->size());
        if (!content->rect().contains(at))
            return QStringLiteral("button \"%1\" at %2 is out of sight").arg(button->text(), rectText(at));
    }
    return {};
}

} // namespace testing_support
