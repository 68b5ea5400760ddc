#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace design {
class StandardButton;
}

// Five whole stars, 30 pixels each: a tap, or a drag that ends on a star,
// chooses that star's number; during a drag nothing is stored until it ends.
class RatingStarBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStar = 30;
    explicit RatingStarBar(double initial = 0.0, QWidget *parent = nullptr);

    double rating() const { return _rating; }
    QSize sizeHint() const override { return QSize(5 * kStar, kStar); }
    // The star (1 to 5) under x; 0 left of the bar.
    static int starAt(qreal x);

Q_SIGNALS:
    void ratingChosen(double rating);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double _rating;
    int _touched = 0; // the star under a press or drag, 0 when none
};

// The form in which the company gives the freight's driver one to five
// stars and an optional message. The button asks for a star first, then
// waits for onRate: the layer the form is shown in closes once the rating
// is stored (onRate gives true); otherwise the form stays for another try.
class RatingDialog : public QWidget {
    Q_OBJECT
public:
    using OnRate = std::function<QCoro::Task<bool>(double rating, QString message)>;
    explicit RatingDialog(OnRate onRate, QWidget *parent = nullptr);

    double rating() const { return _rating; }
    QString message() const { return _message; }
    RatingStarBar *starBar() const { return _stars; }
    QLineEdit *messageField() const { return _field; }
    design::StandardButton *sendButton() const { return _send; }

    // What the button does.
    QCoro::Task<void> send();
    // A send is waiting for onRate.
    bool isSending() const { return _sending; }

private:
    OnRate _onRate;
    double _rating = 0.0;
    QString _message;
    bool _sending = false;
    RatingStarBar *_stars;
    QLineEdit *_field;
    design::StandardButton *_send;
};
