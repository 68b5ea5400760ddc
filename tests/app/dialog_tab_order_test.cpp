// The keyboard in the program's own dialogs, offscreen against the sandbox:
// each dialog opens with the focus on its first field (its first text button
// when it has none); each control looks different while it has the focus;
// Tab and Shift+Tab walk every control a user can see once,
// in the order of the screen and in opposite orders, wrap inside the dialog,
// never stop on a scroll area or a hidden page, and a key typed after
// Shift+Tab goes into the control that has the focus, never into the field
// the user left.

#include "app/modules/home/pages/incomplete_data_dialog.h"
#include "app/modules/home/submodules/complaints/controller/complaints_controller.h"
#include "app/modules/home/submodules/complaints/pages/new_complaint_dialog.h"
#include "app/modules/home/submodules/complaints/repository/complaints_repository.h"
#include "app/modules/home/submodules/freight/controller/freight_controller.h"
#include "app/modules/home/submodules/freight/pages/new_freight_dialog.h"
#include "app/modules/home/submodules/freight/repository/freight_repository.h"
#include "app/modules/home/submodules/warehouses/controller/warehouse_controller.h"
#include "app/modules/home/submodules/warehouses/pages/new_warehouse_dialog.h"
#include "app/modules/home/submodules/warehouses/repository/warehouse_repository.h"
#include "app/modules/login/controller/login_controller.h"
#include "app/modules/login/pages/password_recovery_dialog.h"
#include "app/modules/login/repository/login_repository.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "app/modules/home/pages/messages_dialog.h"
#include "app/modules/home/submodules/freight/linking/link_driver_dialog.h"
#include "app/modules/home/submodules/freight/pages/freight_price_calculation_dialog.h"
#include "app/modules/home/submodules/freight/payment/pix_payment_dialog.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/fiscal_dialog_parts.h"
#include "app/modules/home/submodules/freight/widgets/cte_widgets/stepper_widget.h"
#include "app/modules/home/submodules/freight/widgets/mdfe_widgets/mdfe_stepper.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/dialogs/take_a_decision_dialog.h"
#include "freight_details_fixture.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <optional>

using namespace home_testing;

namespace {

class DialogTabOrderTest : public FreightDetailsTest {
protected:
    void SetUp() override {
        FreightDetailsTest::SetUp();
        complaints = std::make_shared<ComplaintsController>(std::make_shared<ComplaintsRepository>(*refs));
        login = std::make_shared<LoginController>(std::make_shared<LoginRepository>(*refs, *auth));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        login.reset();
        complaints.reset();
        FreightDetailsTest::TearDown();
    }

    // The dialog's controls a user can see and reach by Tab: what finally
    // takes the focus, so a field counts by its editor and never by its
    // container; not a scroll area's frame, nor what lies on a page out of
    // its clip.
    static QList<QWidget *> reachable(QWidget *content) {
        QList<QWidget *> out;
        for (QWidget *w : content->findChildren<QWidget *>()) {
            if (w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(content))
                continue;
            if (qobject_cast<QScrollArea *>(w) || outOfItsClip(w, content)) continue;
            out.append(w);
        }
        return out;
    }
    // Cut away by an ancestor that does not scroll (a page slid aside).
    static bool outOfItsClip(const QWidget *w, const QWidget *content) {
        for (const QWidget *c = w; c != content; c = c->parentWidget()) {
            const QWidget *parent = c->parentWidget();
            const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
            if (area && area->viewport() == parent) continue;
            if (!parent->rect().intersects(c->geometry())) return true;
        }
        return false;
    }
    static bool isField(const QWidget *w) {
        return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
               qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
               qobject_cast<const QAbstractItemView *>(w);
    }
    // Where a control sits for reading order: in its scroll area's body when
    // both are in the same one, else at its scroll area's place.
    static QRect placeOf(const QWidget *w, const QWidget *other, const QWidget *content) {
        const auto areaOf = [content](const QWidget *x) -> const QScrollArea * {
            const QScrollArea *found = nullptr;
            for (const QWidget *p = x->parentWidget(); p && p != content; p = p->parentWidget())
                if (auto *a = qobject_cast<const QScrollArea *>(p); a && a->widget() && a->widget()->isAncestorOf(x)) found = a;
            return found;
        };
        const QScrollArea *mine = areaOf(w);
        if (mine && mine == areaOf(other)) return QRect(w->mapTo(mine->widget(), QPoint(0, 0)), w->size());
        const QWidget *shown = mine ? static_cast<const QWidget *>(mine) : w;
        return QRect(shown->mapTo(content, QPoint(0, 0)), shown->size());
    }
    // b comes before a on screen: wholly above it, or on its line (the
    // middle of one within the other's height) and on its left.
    static bool readsBefore(const QRect &b, const QRect &a) {
        const auto within = [](int y, const QRect &r) { return y >= r.top() && y <= r.bottom(); };
        const bool sameLine = within(b.center().y(), a) || within(a.center().y(), b);
        return b.bottom() < a.top() || (sameLine && b.right() < a.left());
    }

    static QString textOf(QWidget *w) {
        if (auto *line = qobject_cast<QLineEdit *>(w)) return line->text();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) return plain->toPlainText();
        return {};
    }
    static bool takesText(QWidget *w) {
        if (auto *line = qobject_cast<QLineEdit *>(w)) return !line->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) return !plain->isReadOnly();
        return false;
    }

    // How the screen reads: in rows across the dialog, or column by column
    // (the dialog's own children side by side, each read top to bottom).
    enum class Reading { Rows, Columns };
    static const QWidget *columnOf(const QWidget *w, const QWidget *content) {
        while (w->parentWidget() != content) w = w->parentWidget();
        return w;
    }

    void walk(QWidget *content, Reading reading = Reading::Rows) {
        settle();
        ASSERT_NE(content, nullptr);
        const QList<QWidget *> controls = reachable(content);
        ASSERT_GE(controls.size(), 1);
        QWidget *start = QApplication::focusWidget();
        ASSERT_TRUE(start && content->isAncestorOf(start)) << "the dialog takes the focus when it opens";
        const bool hasField = std::any_of(controls.begin(), controls.end(), isField);
        if (hasField) {
            EXPECT_TRUE(isField(start)) << "opens on " << start->metaObject()->className() << ", not a field";
        } else if (std::any_of(controls.begin(), controls.end(), [](QWidget *w) { return w->inherits("design::StandardButton"); })) {
            EXPECT_TRUE(start->inherits("design::StandardButton")) << "opens on " << start->metaObject()->className();
        }

        // The focus is seen: each stop, with the frame its field draws
        // around it, looks different while it has the focus.
        const auto look = [content](QWidget *w) {
            const QRect around(w->mapTo(content, QPoint(0, 0)) - QPoint(6, 6), w->size() + QSize(12, 12));
            return content->grab(around).toImage();
        };
        QPointer<QWidget> previous = start;
        QImage previousLook = look(start);
        QList<QWidget *> forward{start};
        for (int step = 0; step <= controls.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            ASSERT_TRUE(now && content->isAncestorOf(now)) << "Tab leaves the dialog at step " << step;
            if (previous && previous != now) {
                const auto *button = qobject_cast<design::StandardButton *>(previous.data());
                EXPECT_NE(look(previous), previousLook)
                    << previous->metaObject()->className() << " " << previous->objectName().toStdString()
                    << (button ? button->inputs().label.toStdString() : std::string()) << " shows no focus";
            }
            previous = now;
            previousLook = look(now);
            if (now == start) break;
            ASSERT_FALSE(forward.contains(now)) << now->metaObject()->className() << " reached twice before wrapping";
            EXPECT_FALSE(qobject_cast<QScrollArea *>(now)) << "a scroll area is no stop";
            EXPECT_FALSE(now->visibleRegion().isEmpty())
                << now->metaObject()->className() << " " << now->objectName().toStdString() << " has the focus out of sight";
            forward.append(now);
        }
        EXPECT_EQ(QApplication::focusWidget(), start) << "Tab wraps inside the dialog";
        // Around the loop the order goes backwards once only: where the last
        // stop of the screen wraps to the first.
        QStringList backwards;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            QWidget *a = forward[i], *b = forward[(i + 1) % forward.size()];
            const QRect ra = placeOf(a, b, content), rb = placeOf(b, a, content);
            const QWidget *columnA = columnOf(a, content), *columnB = columnOf(b, content);
            const bool back = reading == Reading::Columns && columnA != columnB ? columnB->x() < columnA->x()
                                                                               : readsBefore(rb, ra);
            if (back)
                backwards << QStringLiteral("%1 %2 (%3,%4 %5x%6) -> %7 %8 (%9,%10)")
                                 .arg(QLatin1String(a->metaObject()->className()), a->objectName())
                                 .arg(ra.x()).arg(ra.y()).arg(ra.width()).arg(ra.height())
                                 .arg(QLatin1String(b->metaObject()->className()), b->objectName())
                                 .arg(rb.x()).arg(rb.y());
        }
        if (forward.size() > 1) {
            EXPECT_EQ(backwards.size(), 1) << backwards.join(QStringLiteral("; ")).toStdString();
        }
        for (QWidget *w : controls)
            EXPECT_TRUE(forward.contains(w)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                             << " is never reached";

        // Backwards, the same controls in the opposite order; a typed key
        // lands where the focus is and changes no other field.
        for (qsizetype i = forward.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            ASSERT_EQ(now, forward[i]) << "Shift+Tab step " << forward.size() - i;
            if (!takesText(now)) continue;
            QHash<QWidget *, QString> before;
            for (QWidget *w : forward) before.insert(w, textOf(w));
            QTest::keyClick(now, Qt::Key_7);
            EXPECT_EQ(QApplication::focusWidget(), now);
            for (QWidget *w : forward)
                if (w != now) { EXPECT_EQ(textOf(w), before[w]) << "a key typed after Shift+Tab went elsewhere"; }
        }
    }

    std::shared_ptr<ComplaintsController> complaints;
    std::shared_ptr<LoginController> login;
    design::TextController recoveryEmail{QStringLiteral("ana@empresa.com")};
    design::FocusHandle recoveryFocus;
};

} // namespace

TEST_F(DialogTabOrderTest, TabAndShiftTabWalkEveryControlOfEachDialogOnceInScreenOrder) {
    const DialogFreights seeded = seedDialogFreights();
    const FreightModel &linked = seeded.linked, &offered = seeded.offered, &paying = seeded.paying;
    const fiscal_dialogs::Dependencies fiscal = fiscalDependencies();
    const DriverModel driver = DriverModel::fromDocument(read(QStringLiteral("motoristas/") + kDriverId));
    const auto top = [&]() -> QWidget * {
        const auto layers = host->layers();
        return layers.isEmpty() ? nullptr : layers.last().content();
    };
    std::optional<QCoro::Task<void>> cfopChoice;  // runs while its dialog is open
    const struct {
        const char *dialog;
        std::function<QWidget *()> open;
        // Two columns side by side, each with its heading over a scrolling
        // body, read column by column.
        Reading reading = Reading::Rows;
    } cases[] = {
        {"warehouse",
         [&]() -> QWidget * {
             return NewWarehouseDialog::open(window.get(), WarehouseModel::newInstance(), {},
                                             {warehouses, [] { return kCompanyId; }});
         }},
        {"new freight",
         [&]() -> QWidget * {
             return NewFreightDialog::open(window.get(), FreightModel::create(), true, [] {},
                                           workspace, {[] { return QDate(2030, 3, 10); }, {}});
         }},
        {"price",
         [&]() -> QWidget * {
             return FreightPriceCalculationDialog::open(window.get(), {}, workspace);
         }},
        {"incomplete data",
         [&]() -> QWidget * {
             return showCompanyIncompleteDataDialog(window.get(), controller, {.today = [] { return QDate(2024, 6, 10); }})
                 .content();
         }},
        {"complaint",
         [&]() -> QWidget * {
             return NewComplaintDialog::open(window.get(), freightOf(kCompanyId, kDriverId, models_fixtures::at(2024, 5, 1)),
                                             [] {}, workspaceOf({.home = controller, .freights = freights, .complaints = complaints}));
         }},
        {"recovery",
         [&]() -> QWidget * { return PasswordRecoveryDialog::open(window.get(), login, &recoveryEmail, &recoveryFocus); }},
        {"freight details",
         [&]() -> QWidget * {
             // Walked once the statuses have come and their cards are shown,
             // as the user sees it; before that the right column has no stops.
             auto *d = qobject_cast<FreightDetailsDialog *>(
                 FreightDetailsDialog::open(window.get(), linked, workspace).content());
             waitUntil([&] { return !d->cards().isEmpty() && d->cardList()->isVisible(); });
             settle();
             return d;
         },
         Reading::Columns},
        {"link driver",
         [&]() -> QWidget * {
             auto *d = LinkDriverToFreightDialog::open(window.get(), offered, workspaceOf({controller, freights}));
             waitUntil([&] { return !d->selectionPage()->rows().isEmpty(); });
             return d;
         }},
        {"pix",
         [&]() -> QWidget * {
             auto *d = PixPaymentDialog::open(window.get(), paying, freights);
             waitUntil([&] { return d->view() != PixPaymentDialog::View::Loading; });
             return d;
         }},
        {"cte",
         [&]() -> QWidget * {
             auto *d = qobject_cast<StepperWidget *>(
                 StepperWidget::open(window.get(), {{}, linked, controller->currentCompany(), kDriverId}, fiscal).content());
             waitUntil([&] { return d->certificateManager() != nullptr; });
             return d;
         }},
        {"mdfe",
         [&]() -> QWidget * {
             MdfeStepper::open(window.get(), {{}, linked, controller->currentCompany()}, fiscal);
             return top();
         }},
        {"cfop",
         [&]() -> QWidget * {
             auto *d = qobject_cast<StepperWidget *>(
                 StepperWidget::open(window.get(), {{}, linked, controller->currentCompany(), kDriverId}, fiscal).content());
             cfopChoice.emplace(d->_getCfopNumber());
             return top();
         }},
        {"messages",
         [&]() -> QWidget * {
             runTask(openMessagesDialogWith(window.get(), controller, driver));
             return top();
         }},
        {"decision",
         [&]() -> QWidget * {
             design::TakeADecisionDialog::show(window.get(), {.title = QStringLiteral("Excluir frete"),
                                                              .message = QStringLiteral("Deseja mesmo excluir o frete?"),
                                                              .keepLabel = QStringLiteral("Cancelar"),
                                                              .actionLabel = QStringLiteral("Excluir")});
             return top();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog);
        QWidget *content = c.open();
        walk(content, c.reading);
        while (!host->layers().isEmpty()) host->layers().last().close();
        settle();
    }
}
