/*
 * Shows the list's prefix followed by the stream's reason while LiveStatus reports the data as
 * late, and hides otherwise. It re-reads the shared status each time that status emits changed.
 */
#include "design_system/widgets/shared/live_data_notice.h"

#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "platform/firestore/live_status.h"

namespace design {

LiveDataNotice::LiveDataNotice(QString prefix, QWidget *parent) : QLabel(parent), m_prefix(std::move(prefix)) {
    setObjectName(QStringLiteral("LiveDataNotice"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setFont(fonts::font(13, 500));
    setContentsMargins(8, 4, 8, 4);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, palette::color(palette::errorRed));
    setPalette(p);
    // Connecting with this as the context means the connection is dropped when the label is
    // destroyed.
    connect(&platform::firestore::LiveStatus::instance(), &platform::firestore::LiveStatus::changed, this,
            &LiveDataNotice::refresh);
    // Runs once at construction so text and visibility match the status before any change is
    // signalled.
    refresh();
}

void LiveDataNotice::refresh() {
    const platform::firestore::LiveStatus &status = platform::firestore::LiveStatus::instance();
    // When the data is live the text is cleared, not just hidden.
    setText(status.late() ? m_prefix + status.reason() : QString());
    // Without a parent yet, showing would open a window: it shows with its parent.
    if (!status.late()) hide();
    else if (parentWidget()) show();
}

} // namespace design
