#pragma once

#include "design_system/overlay/overlay_host.h"

#include <QWidget>
#include <functional>
#include <memory>

class HomeController;
class QLabel;

namespace design {
class StandardButton;
}

// The turning hourglass beside the under-review title: the sand runs down
// and the glass turns over, one cycle every 1500 ms while shown.
class CompanyReviewHourglass : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1500;
    explicit CompanyReviewHourglass(int size, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(_size, _size); }
    qreal phase() const { return _phase; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int _size;
    QColor _color;
    qreal _phase = 0.35;
};

// Shown over the workspace while the platform reviews the company: the
// review is running, the result comes by e-mail to the responsible user;
// the only way out is leaving the account.
class CompanyInAnalisysDialog : public QWidget {
    Q_OBJECT
public:
    explicit CompanyInAnalisysDialog(std::shared_ptr<HomeController> controller, QWidget *parent = nullptr);

    // What the user sees, for the screen's tests.
    QString titleText() const;
    QString introText() const;
    // The closing paragraph as plain text, and its bold part.
    QString closingText() const;
    QString boldEmail() const { return _email; }
    design::StandardButton *exitButton() const { return _exit; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void _signOut();

    std::shared_ptr<HomeController> _controller;
    QString _email;
    QLabel *_title = nullptr;
    QLabel *_intro = nullptr;
    QLabel *_closing = nullptr;
    design::StandardButton *_exit = nullptr;
};

// The red "Sair" of the company-status dialogs and of a failed opening.
design::StandardButton *newExitButton(std::function<void()> onPressed, QWidget *parent);
// Signs out, closes the layer that holds dialog and goes to the login page.
void signOutFromDialog(QWidget *dialog, HomeController &controller);

// Opens the dialog over the window of context; a tap outside does not close it.
design::LayerHandle showCompanyInAnalisysDialog(const QWidget *context, std::shared_ptr<HomeController> controller);
