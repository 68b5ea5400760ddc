#pragma once

#include "core/models/apps/notification_model.h"
#include "design_system/look/icons.h"
#include "design_system/widgets/desktop/cards/card_parts.h"

namespace design {

class DelayedToolTip;
class ElidedLabel;
class WrappedText;

// One notification of the notifications panel: a blue block with the kind's
// icon, the title (at most four lines), the time it was sent and a close
// icon. The close icon starts onClose only; a tap anywhere else starts onTap.
class NotificationCardDesktop : public TappableCard {
    Q_OBJECT
public:
    struct Inputs {
        qreal height = 96;  // accepted; the card is always 96 high
        qreal width = 200;  // accepted; the card is at least 200 wide and fills its list
        AsyncCallback onTap{};
        AsyncCallback onClose{};
        core::NotificationModel notification{};
    };

    static constexpr int kHeight = 96;
    static constexpr int kMinimumWidth = 200;
    static constexpr int kTitleLines = 4;
    static constexpr int kToolTipDelayMs = 500;

    explicit NotificationCardDesktop(Inputs inputs, QWidget *parent = nullptr);

    Glyph icon() const { return m_icon; }
    const WrappedText *titleView() const { return m_title; }
    const ElidedLabel *timeLabel() const { return m_time; }
    SimpleIconButton *closeButton() const { return m_close; }
    const DelayedToolTip *toolTipTimer() const { return m_tip; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Inputs m_in;
    Glyph m_icon;
    WrappedText *m_title;
    ElidedLabel *m_time;
    SimpleIconButton *m_close;
    DelayedToolTip *m_tip;
};

} // namespace design
