#pragma once

#include "design_system/widgets/shared/callbacks.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class HomeController;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace design {
class CoverPicture;
class IconFilledButton;
class OutlinedIconButton;
class SimpleIconButton;
} // namespace design

// Five amber stars filled to a rating between 0 and 5, fractions included.
class StarRatingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit StarRatingIndicator(qreal starSize = 22, QWidget *parent = nullptr);
    void setRating(qreal rating);
    qreal rating() const { return _rating; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal _starSize;
    qreal _rating = 0;
};

// The menu at the left edge of the workspace: the company's logo with its
// rating (folded) or its name (unfolded), the five sections and sign-out. It
// lies over the sections, so unfolding covers part of them.
class MainMenuPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        design::Callback onSignOut;
        // The company's average rating and number of ratings.
        std::function<double()> companyRating;
        std::function<int()> totalCompanyEvaliations;
    };

    static constexpr int kFoldedWidth = 150;
    static constexpr int kUnfoldedWidth = 300;
    static constexpr int kAnimationMs = 400;
    static constexpr QRgb kActiveAmber = 0xFFFFB23F;

    MainMenuPanel(std::shared_ptr<HomeController> controller, Inputs inputs, QWidget *parent = nullptr);
    ~MainMenuPanel() override;

    bool isUnfolded() const { return _unfolded; }
    // The width the panel is heading for (the animation may still run).
    int targetWidth() const { return _unfolded ? kUnfoldedWidth : kFoldedWidth; }
    void setAnimationMs(int ms) { _animationMs = ms; }

    // Reads the rating again (the freight state holds it).
    void refreshRating();

    // Entry colours by section index, from the active section.
    QColor _getButtonColor(int index) const;
    QColor _getIconColor(int index) const;
    QColor _getFontColor(int index) const;

    // What the user sees, for the screen's tests.
    design::SimpleIconButton *foldedEntry(int index) const { return _foldedEntries.value(index); }
    design::IconFilledButton *unfoldedEntry(int index) const { return _unfoldedEntries.value(index); }
    design::SimpleIconButton *foldedSignOutButton() const { return _foldedSignOut; }
    design::OutlinedIconButton *unfoldedSignOutButton() const { return _unfoldedSignOut; }
    QWidget *foldToggle() const;
    QWidget *foldedForm() const { return _folded; }
    QWidget *unfoldedForm() const { return _unfoldedForm; }
    StarRatingIndicator *stars() const { return _stars; }
    QString ratingCountText() const;
    QString companyNameText() const;
    design::CoverPicture *foldedLogo() const { return _foldedLogo; }
    design::CoverPicture *unfoldedLogo() const { return _unfoldedLogo; }

    void toggleFold();

Q_SIGNALS:
    void widthAnimated(int width);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void buildFolded();
    void buildUnfolded();
    void chooseEntry(int index);
    void askToSignOut();
    void placeForms();
    void refreshCompany();
    void refreshEntries();

    std::shared_ptr<HomeController> _controller;
    Inputs _in;
    bool _unfolded = false;
    int _animationMs = kAnimationMs;

    QScrollArea *_foldedScroll = nullptr;
    QScrollArea *_unfoldedScroll = nullptr;
    QWidget *_folded = nullptr;
    QWidget *_unfoldedForm = nullptr;
    design::CoverPicture *_foldedLogo = nullptr;
    design::CoverPicture *_unfoldedLogo = nullptr;
    QWidget *_foldedLogoSlot = nullptr;
    QWidget *_unfoldedLogoSlot = nullptr;
    StarRatingIndicator *_stars = nullptr;
    QLabel *_ratingCount = nullptr;
    QLabel *_companyName = nullptr;
    QList<design::SimpleIconButton *> _foldedEntries;
    QList<design::IconFilledButton *> _unfoldedEntries;
    design::SimpleIconButton *_foldedSignOut = nullptr;
    design::OutlinedIconButton *_unfoldedSignOut = nullptr;
    QWidget *_foldedToggle = nullptr;
    QWidget *_unfoldedToggle = nullptr;
    QPointer<QVariantAnimation> _animation;
};
