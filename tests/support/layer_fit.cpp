#include "support/layer_fit.h"

#include "design_system/look/fonts.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

namespace testing_support {

namespace {

bool insideScrollingBody(const QWidget *w, const QWidget *content) {
    for (const QWidget *p = w->parentWidget(); p && p != content; p = p->parentWidget())
        if (qobject_cast<const QScrollArea *>(p)) return true;
    return false;
}

QString rectText(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The face a button's text is drawn in: a standard button paints in its own.
QFont textFontOf(const QAbstractButton *button) {
    if (const auto *standard = qobject_cast<const design::StandardButton *>(button))
        return design::fonts::font(standard->inputs().fontSize, 500);
    return button->font();
}

} // namespace

QString textFitProblem(const QWidget *root) {
    if (!root) return QStringLiteral("no widget");
    const auto placed = [root](const QWidget *w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); };
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root)) continue;
        if (!root->rect().contains(placed(label)))
            return QStringLiteral("label \"%1\" at %2 leaves %3").arg(label->text(), rectText(placed(label)), rectText(root->rect()));
        if (label->text().isEmpty() || label->wordWrap()) continue;
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (needed > label->contentsRect().width())
            return QStringLiteral("label \"%1\" needs %2 px and has %3").arg(label->text()).arg(needed).arg(label->contentsRect().width());
    }
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root)) continue;
        if (!root->rect().contains(placed(button)))
            return QStringLiteral("button \"%1\" at %2 leaves %3").arg(button->text(), rectText(placed(button)), rectText(root->rect()));
        if (button->text().isEmpty()) continue;
        const int needed = QFontMetrics(textFontOf(button)).horizontalAdvance(button->text());
        if (needed > button->width())
            return QStringLiteral("button \"%1\" needs %2 px and has %3").arg(button->text()).arg(needed).arg(button->width());
    }
    return {};
}

QString layerFitProblem(const QWidget *content) {
    if (!content || !content->window()) return QStringLiteral("no content");
    const QWidget *window = content->window();
    const QRect inWindow(content->mapTo(window, QPoint(0, 0)), content->size());
    if (!window->rect().contains(inWindow))
        return QStringLiteral("content %1 leaves the window %2").arg(rectText(inWindow), rectText(window->rect()));
    const QSize least = content->minimumSizeHint();
    if (least.height() > content->height() || least.width() > content->width())
        return QStringLiteral("content %1 is squeezed below its minimum %2x%3")
            .arg(rectText(inWindow))
            .arg(least.width())
            .arg(least.height());
    for (const QAbstractButton *button : content->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(content) || insideScrollingBody(button, content)) continue;
        const QRect at(button->mapTo(content, QPoint(0, 0)), button->size());
        if (!content->rect().contains(at))
            return QStringLiteral("button \"%1\" at %2 is out of sight").arg(button->text(), rectText(at));
    }
    return {};
}

} // namespace testing_support
