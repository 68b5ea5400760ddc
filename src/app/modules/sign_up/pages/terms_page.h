#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QWidget>

class QLabel;

namespace design {
class FocusHandle;
class GenericSwitchButtonWeb;
} // namespace design

// Step 5: acceptance of the privacy policy and of the terms of use, with the
// link to the terms on the product's web site.
class TermsPage : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        design::FocusHandle *privacyFocus = nullptr;
        design::FocusHandle *termsFocus = nullptr;
        design::FlagCallback onPrivacy{};
        design::FlagCallback onTerms{};
    };

    explicit TermsPage(Inputs inputs, QWidget *parent = nullptr);

    design::GenericSwitchButtonWeb *privacySwitch() const { return _privacy; }
    design::GenericSwitchButtonWeb *termsSwitch() const { return _terms; }
    QLabel *privacyLink() const { return _privacyLink; }
    QLabel *termsLink() const { return _termsLink; }

    // <website.url>/termos.html; empty when the site is not configured.
    static QUrl termsUrl();

private:
    void openTerms();

    Inputs _in;
    design::GenericSwitchButtonWeb *_privacy;
    design::GenericSwitchButtonWeb *_terms;
    QLabel *_privacyLink;
    QLabel *_termsLink;
};
