/*
 * Builds step five of sign-up inside a scrolling column: a document icon, the justified consent
 * statement, then one row for the privacy policy and one for the terms of use, each a switch
 * beside a link text. Switch changes are passed on to the onPrivacy and onTerms callbacks kept in
 * _in, and the two focus handles from _in are bound to the switches. Only the terms link acts on a
 * click: it builds the terms address from the website.url setting and hands it to the sign-up URL
 * opener, showing an error toast when the setting is empty or the opener fails.
 */
#include "app/modules/sign_up/pages/terms_page.h"

#include "app/modules/sign_up/pages/sign_up_desktop.h"
#include "app/modules/sign_up/pages/step_page_parts.h"
#include "design_system/look/fonts.h"
#include "design_system/look/icons.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/generic_switch_button_web.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/link_text.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "platform/http/redaction.h"
#include "platform/settings/settings.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace design;

namespace {

using design::palette::cssColor;

// A text drawn as a link; a click runs onClick when there is one.
class TermsLink : public design::LinkText {
public:
    TermsLink(const QString &text, std::function<void()> onClick, QWidget *parent)
        : LinkText(text, std::move(onClick), parent) {
        setFont(fonts::font(18, 500));
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(palette::warningOrange)));
    }
};

} // namespace

// _in is moved in by the initializer list before the body runs, so the rows below can bind to its
// callbacks.
TermsPage::TermsPage(Inputs inputs, QWidget *parent) : QWidget(parent), _in(std::move(inputs)) {
    QVBoxLayout *column = sign_up_parts::scrollingColumn(this, 12, false);
    column->setContentsMargins(30, 16, 30, 6);

    auto *icon = new design::TextLabel(this);
    icon->setPixmap(glyphPixmap(sign_up_parts::document, QColor(Qt::gray), 30));
    icon->setFixedSize(30, 30);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *statement =
        styledLabel(QStringLiteral("Eu confirmo que li, entendi e concordo em vincular-me aos Termos de Uso e "
                                   "Política de Privacidade."),
                    LabelStyle{16, 400, palette::textDark}, this);
    statement->setWordWrap(true);
    statement->setAlignment(Qt::AlignJustify);
    column->addWidget(statement);

    // button and link are references to the page's member pointers, so each call fills
    // _privacy/_privacyLink or _terms/_termsLink.
    auto makeRow = [this, column](GenericSwitchButtonWeb *&button, QLabel *&link, const QString &text,
                                  FlagCallback &onChanged, std::function<void()> onClick) {
        auto *row = new QWidget(this);
        row->setFixedHeight(40);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Every switch starts off.
        button = new GenericSwitchButtonWeb(false, {}, row);
        button->setFixedSize(40, 40);
        // The handler captures this plain pointer by value, because the reference parameter button
        // stops existing when makeRow returns.
        GenericSwitchButtonWeb *self = button;
        // The switch's shown value is set from the change before the caller is told. onChanged
        // refers to a member of _in, which lives as long as the page, and it is read at each
        // change, so an empty callback is simply skipped.
        button->setOnChanged([self, &onChanged](bool value) {
            self->setValue(value);
            if (onChanged) onChanged(value);
        });
        link = new TermsLink(text, std::move(onClick), row);
        layout->addWidget(button);
        layout->addWidget(link);
        layout->addStretch(1);
        column->addWidget(row);
    };
    // The privacy policy has no page of its own to open.
    makeRow(_privacy, _privacyLink, QStringLiteral("Políticas de Privacidade"), _in.onPrivacy, {});
    makeRow(_terms, _termsLink, QStringLiteral("Termos de Uso"), _in.onTerms, [this] { openTerms(); });
    column->addStretch(1);

    // No scroll area is passed, so the handles only move the focus to the switches and take it
    // away.
    sign_up_parts::bindFocus(_in.privacyFocus, _privacy);
    sign_up_parts::bindFocus(_in.termsFocus, _terms);
}

// An unset or blank setting gives an empty, invalid QUrl. Trailing slashes are removed one by one,
// so a site ending in two slashes loses both before /termos.html is appended.
QUrl TermsPage::termsUrl() {
    QString site = platform::Settings::current().value(platform::keys::websiteUrl).trimmed();
    if (site.isEmpty()) return {};
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return QUrl(site + QStringLiteral("/termos.html"));
}

void TermsPage::openTerms() {
    const QUrl url = termsUrl();
    if (!url.isValid() || url.isEmpty()) {
        qDebug().noquote() << "terms of use: website.url is not set";
        CustomToast(this).errorToast(QStringLiteral("Não foi possível abrir os Termos de Uso."));
        return;
    }
    // The opener returns false when the address could not be opened; the log shows only the
    // redacted address.
    if (!sign_up_desktop::urlOpener()(url)) {
        qDebug().noquote() << "could not open" << platform::redactUrl(url);
        CustomToast(this).errorToast(QStringLiteral("Não foi possível abrir os Termos de Uso."));
    }
}
