// The rating form, the receipt photo and the rating prompt of the last card.

#include "app/modules/home/submodules/freight/dialogs/rating_dialog.h"
#include "app/modules/home/submodules/freight/dialogs/receipt_picture_dialog.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/overlay/overlay_host.h"
#include "design_system/overlay/toast_widget.h"
#include "freight_details_fixture.h"
#include "sandbox/server/faults.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace home_testing;
using models_fixtures::at;

// Rated records what the form's send callback last received. The rating starts at -1 so that a
// form that never sent can be told apart from any real star value. The calls field counts how many
// times the callback ran.
struct Rated {
    double rating = -1;
    QString message;
    int calls = 0;
};

// Three cases are checked. With no star tapped, the send must be refused and the "Selecione uma
// nota" toast shown, without calling the callback. With stars 3 then 5 tapped, the later tap
// replaces the earlier one. With one star and a typed message, the message goes out along with the
// rating.
TEST(RatingDialog, SendsTheStarsAndMessageChosenAndNeverZeroStars) {
    struct Case {
        QList<int> taps; // stars tapped, in order
        QString typed;
        int calls;
        double rating;
    };
    // Each case holds the taps, the typed text, the expected number of callback calls and the
    // expected rating. The expected rating stays -1 when no call is expected, which matches
    // Rated's starting value.
    for (const Case &c : {Case{{}, "", 0, -1}, Case{{3, 5}, "", 1, 5.0}, Case{{4}, "Ótimo motorista", 1, 4.0}}) {
        Rated rated;
        QWidget window;
        window.resize(600, 300);
        auto *form = new RatingDialog(
            [&](double r, QString m) -> QCoro::Task<bool> {
                // Each call overwrites the rating and message and adds one to the count. The
                // callback co_returns true, so the form treats the rating as stored.
                rated = {r, m, rated.calls + 1};
                co_return true;
            },
            &window);
        window.show();
        for (int star : c.taps)
            QTest::mouseClick(form->starBar(), Qt::LeftButton, {}, QPoint((star - 1) * RatingStarBar::kStar + 15, 15));
        if (!c.typed.isEmpty()) QTest::keyClicks(form->messageField(), c.typed);
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        EXPECT_EQ(rated.calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(rated.rating, c.rating);
            EXPECT_EQ(rated.message, c.typed);
        } else {
            // A refused send leaves no callback call to check, so the refusal is read from the
            // toast on the window's overlay host. ASSERT stops this case before text() is read
            // from a null toast.
            auto *toast = design::OverlayHost::of(&window)->currentToast();
            ASSERT_TRUE(toast);
            EXPECT_EQ(toast->text(), "Selecione uma nota");
        }
    }
}

// The bar takes its value only when the mouse is released. The press at x = 10 and the move to x =
// 100 leave the rating at 0, and the release at x = 100 yields four stars. The form reports the
// same value as its bar.
TEST(RatingDialog, DragStoresTheStarWhereItEnds) {
    // An empty callback is passed because this test never presses send.
    RatingDialog form({});
    form.show();
    auto *bar = form.starBar();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 15));
    // The move event is built by hand so that its buttons state says the left button is held. Its
    // button field is NoButton, which is how a drag move arrives.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 15), bar->mapToGlobal(QPointF(100, 15)), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(bar->rating(), 0.0); // nothing stored during the drag
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(bar->rating(), 4.0);
    EXPECT_EQ(form.rating(), 4.0);
}

// Builds the bytes of a PNG of the given size, filled in dark green, for the receipt-photo dialog.
QByteArray pngOf(QSize size) { return testing_support::filledPng(size, Qt::darkGreen); }

// A 1200x1600 picture is scaled down until its taller side is kSide - 4, and its width stays
// within kSide. A 300x400 picture keeps its own size and is never enlarged. Bytes that do not
// decode as an image leave the view without a picture. Snapshots of the missing and large cases
// are saved at their size hints.
TEST(ReceiptPictureDialog, ScalesDownNeverUp) {
    ReceiptPictureDialog large(pngOf(QSize(1200, 1600)));
    EXPECT_TRUE(large.pictureView()->pictureRect().width() <= ReceiptPictureView::kSide);
    EXPECT_EQ(large.pictureView()->pictureRect().height(), ReceiptPictureView::kSide - 4);
    ReceiptPictureDialog small(pngOf(QSize(300, 400)));
    EXPECT_EQ(small.pictureView()->pictureRect().size(), QSize(300, 400));
    ReceiptPictureDialog none(QByteArray("not a picture"));
    EXPECT_FALSE(none.pictureView()->hasPicture());
    none.resize(none.sizeHint());
    testing_support::saveSnapshot(&none, QStringLiteral("receipt_photo_missing"));
    large.resize(large.sizeHint());
    testing_support::saveSnapshot(&large, QStringLiteral("receipt_photo_large"));
}

// This fixture adds a freight in the state where the last card asks for a rating, on top of the
// details-dialog fixture.
class FreightRatingTest : public FreightDetailsTest {
protected:
    // Every step from the driver's confirmation through delivery is marked done, while finalizado
    // stays not done with the remark "aguardando_repasse". The returned model is the one
    // seedFreight gives back, and the tests open the dialog with it.
    FreightModel deliveredFreight() {
        FreightModel f = linkedFreight();
        for (auto *s : {&f.statusFrete.motoristaConfirmado, &f.statusFrete.motoristaChegouAoArmazem,
                        &f.statusFrete.coletaRealizada, &f.statusFrete.pagamentoRealizado, &f.statusFrete.entregaIniciada,
                        &f.statusFrete.entregaRealizada})
            s->situacao = true;
        f.statusFrete.finalizado = {false, at(2024, 6, 9), "aguardando_repasse"};
        return seedFreight(f);
    }
};

// After five stars and a message are sent, the dialog closes. The local store then holds false
// under the freight's key, and the driver has exactly one stored rating, worth 5.0.
TEST_F(FreightRatingTest, SendingTheRatingClosesTheDialogAndIsAskedOnce) {
    const FreightModel f = deliveredFreight();
    EXPECT_EQ(FreightController::ratingVisibilityKey(f.id), QStringLiteral("frete_frete-1"));
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::finished);
    ASSERT_NE(card->ratingForm(), nullptr);
    EXPECT_TRUE(card->ratingVisible());

    QTest::mouseClick(card->ratingForm()->starBar(), Qt::LeftButton, {}, QPoint(4 * RatingStarBar::kStar + 10, 15));
    QTest::keyClicks(card->ratingForm()->messageField(), QStringLiteral("Pontual"));
    QTest::mouseClick(card->ratingForm()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !handle.isOpen(); })) << "closed once the rating is stored";
    // A stored false here is what keeps the form off the card the next time the dialog opens on
    // this store.
    EXPECT_EQ(store->boolValue(QStringLiteral("frete_frete-1")), std::optional<bool>(false));
    ASSERT_EQ(list(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/avaliacoes")).size(), 1);
    const auto ratings = list(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/avaliacoes"));
    EXPECT_EQ(ratings.first().fields.value("ratings").toDouble(), 5.0);

    // Opened again on this computer: no form.
    ASSERT_TRUE(waitUntil([&] { return !handle.isOpen(); }));
    auto *again = openDialog(f);
    EXPECT_EQ(again->card(StatusType::finished)->ratingForm(), nullptr);
    EXPECT_FALSE(again->card(StatusType::finished)->ratingVisible());
    // Another computer (a fresh store) asks again.
    freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                   std::make_shared<platform::desktop::MemoryKeyValueStore>());
    workspace = workspaceOf({controller, freights, warehouses});
    auto *elsewhere = openDialog(f);
    EXPECT_NE(elsewhere->card(StatusType::finished)->ratingForm(), nullptr);
}

// A 503 on every commit makes the send fail. The error toast appears, the dialog stays open, no
// flag is written and no rating is stored. Once sending ends, the send button is enabled again.
TEST_F(FreightRatingTest, ARatingThatIsNotStoredIsToldAndAskedAgain) {
    const FreightModel f = deliveredFreight();
    auto *dialog = openDialog(f);
    auto *card = dialog->card(StatusType::finished);
    ASSERT_NE(card->ratingForm(), nullptr);
    sandbox().injectFault(sandbox::Fault{.route = "firestore.commit", .status = 503});
    // x = 2 * kStar + 10 is inside the third star's cell.
    QTest::mouseClick(card->ratingForm()->starBar(), Qt::LeftButton, {}, QPoint(2 * RatingStarBar::kStar + 10, 15));
    QTest::mouseClick(card->ratingForm()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(host).startsWith(QStringLiteral("Não foi possível enviar a classificação.")); }))
        << toastText(host).toStdString();
    // Faults are cleared only after the toast is seen, so the failed send did meet the 503. The
    // store and collection checks that follow then run against a working sandbox.
    sandbox().clearFaults();
    EXPECT_TRUE(handle.isOpen());
    // The flag is absent rather than false: it is written only after the rating is stored.
    EXPECT_FALSE(store->boolValue(QStringLiteral("frete_frete-1")).has_value()) << "the flag waits for the stored rating";
    EXPECT_TRUE(list(QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/avaliacoes")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return card->ratingForm() && !card->ratingForm()->isSending(); }));
    EXPECT_TRUE(card->ratingForm()->sendButton()->isEnabled()) << "the form stays for another try";
}

// The first commit goes through, but its answer is lost. The form shows the error toast and stays
// open, although the rating is already stored. A second send, after four stars are chosen,
// rewrites that same rating instead of adding another one, and then closes the dialog.
TEST_F(FreightRatingTest, ARatingWhoseAnswerWasLostIsStoredOnceWhenSentAgain) {
    const FreightModel f = deliveredFreight();
    auto *card = openDialog(f)->card(StatusType::finished);
    ASSERT_NE(card->ratingForm(), nullptr);
    const QString ratings = QStringLiteral("motoristas/") + kDriverId + QStringLiteral("/avaliacoes");
    // This click at 2 * kStar + 10 selects three stars. The later click at 3 * kStar + 10 selects
    // four.
    QTest::mouseClick(card->ratingForm()->starBar(), Qt::LeftButton, {}, QPoint(2 * RatingStarBar::kStar + 10, 15));
    loseNextAnswer(QStringLiteral("firestore.commit"));
    QTest::mouseClick(card->ratingForm()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toastText(host).startsWith(QStringLiteral("Não foi possível enviar a classificação.")); }))
        << toastText(host).toStdString();
    answersArriveAgain();
    // Waits until the failed send has fully ended before counting the stored ratings and pressing
    // send again.
    ASSERT_TRUE(waitUntil([&] { return !card->ratingForm()->isSending(); }));
    EXPECT_EQ(list(ratings).size(), 1) << "the lost answer's rating is stored";
    EXPECT_TRUE(handle.isOpen()) << "asked again";

    // Sent again, with another star chosen meanwhile: the same rating.
    QTest::mouseClick(card->ratingForm()->starBar(), Qt::LeftButton, {}, QPoint(3 * RatingStarBar::kStar + 10, 15));
    QTest::mouseClick(card->ratingForm()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !handle.isOpen(); })) << toastText(host).toStdString();
    const auto stored = list(ratings);
    ASSERT_EQ(stored.size(), 1);
    // One stored document, now holding 4.0, shows that the retry wrote the star chosen last over
    // the record the lost answer had already stored.
    EXPECT_EQ(stored.first().fields.value("ratings").toDouble(), 4.0);
    EXPECT_EQ(store->boolValue(QStringLiteral("frete_frete-1")), std::optional<bool>(false));
}

} // namespace
