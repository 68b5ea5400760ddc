/*
 * Builds a centred column, between two stretches, of an icon picked by handler kind, a title, an
 * optional message and an optional button. The button's width follows the window's width: on each
 * show the widget watches resize events of its current top-level window and refits the button
 * through rules::messageButtonWidth. The button's press runs onPressed when one is set.
 */
#include "design_system/widgets/desktop/messages/message_widget_handler.h"

#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/shared/feedback_rules.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace design {

MessageWidgetHandler::MessageWidgetHandler(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_in(std::move(inputs)), m_icon(new design::TextLabel(this)) {
    setObjectName(QStringLiteral("messageWidgetHandler"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);
    column->addStretch();

    m_icon->setObjectName(QStringLiteral("handlerIcon"));
    // The icon is drawn in warning orange at size 50.
    m_icon->setPixmap(glyphPixmap(rules::handlerIcon(m_in.handlerType), palette::color(palette::warningOrange), 50));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto *title = new design::TextLabel(m_in.title, this);
    title->setObjectName(QStringLiteral("handlerTitle"));
    title->setFont(fonts::font(18, 400));
    title->setStyleSheet(QStringLiteral("color: #131313; background: transparent;"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(10);

    auto *message = new design::TextLabel(this);
    message->setObjectName(QStringLiteral("handlerMessage"));
    message->setFont(fonts::font(14, 400));
    message->setStyleSheet(QStringLiteral("color: #444444; background: transparent;"));
    message->setWordWrap(true);
    // Plain text, so angle brackets in a message are shown as typed and never read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setText(m_in.message);
    // Centred by default, otherwise justified for longer texts.
    message->setAlignment(m_in.centerMessage ? Qt::AlignCenter : Qt::AlignJustify);
    // An empty message hides its label; the spacings of 10 and 30 around it remain.
    message->setVisible(!m_in.message.isEmpty());
    column->addWidget(message);
    column->addSpacing(30);

    if (m_in.showButton) {
        m_button = new StandardButton({.label = m_in.buttonLabel,
                                       .height = 40,
                                       .width = m_in.buttonWidth,
                                       .fillColor = palette::color(palette::warningOrange),
                                       .textColor = palette::color(palette::textDark),
                                       .fontSize = 16,
                                       .radius = 10,
                                       .onPressed =
                                           [callback = m_in.onPressed] {
                                               if (callback) callback();
                                           }},
                                      this);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

void MessageWidgetHandler::showEvent(QShowEvent *) {
    QWidget *w = window();
    // The top-level window can change after reparenting; the filter moves only then, and is
    // removed from the old window so its resizes stop arriving.
    if (w != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        // A handler that is its own window installs no filter on itself, so its button is fitted
        // only when it is shown.
        if (w != this) w->installEventFilter(this);
    }
    // Fitted on every show as well, covering resizes that happened while hidden.
    fitButton();
}

bool MessageWidgetHandler::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) fitButton();
    // Only observes: the resize is always passed on and never consumed here.
    return QWidget::eventFilter(watched, event);
}

void MessageWidgetHandler::fitButton() {
    // The stored width goes in unchanged each time, so refits never compound.
    if (m_button) m_button->setButtonWidth(rules::messageButtonWidth(m_in.buttonWidth, window()->width()));
}

} // namespace design
