// The keyboard in the program's own dialogs, offscreen against the sandbox:
// Tab and Shift+Tab walk every control of each dialog once, in opposite
// orders, wrap inside the dialog, and a key typed after Shift+Tab goes into
// the control that has the focus, never into the field the user left.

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
#include "messages_dialog_fixture.h"
#include "platform/desktop/key_value_store.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace home_testing;

namespace {

class DialogTabOrderTest : public WorkspaceDialogsTest {
protected:
    void SetUp() override {
        WorkspaceDialogsTest::SetUp();
        seedWorkspace();
        freights = std::make_shared<FreightController>(std::make_shared<FreightRepository>(*refs),
                                                       std::make_shared<platform::desktop::MemoryKeyValueStore>());
        warehouses = std::make_shared<WarehouseController>(std::make_shared<WarehouseRepository>(*refs));
        complaints = std::make_shared<ComplaintsController>(std::make_shared<ComplaintsRepository>(*refs));
        login = std::make_shared<LoginController>(std::make_shared<LoginRepository>(*refs, *auth));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        login.reset();
        complaints.reset();
        warehouses.reset();
        freights.reset();
        WorkspaceDialogsTest::TearDown();
    }

    // The dialog's controls a user can reach by Tab: what finally takes the
    // focus, so a field counts by its editor and never by its container.
    static QList<QWidget *> reachable(QWidget *content) {
        QList<QWidget *> out;
        for (QWidget *w : content->findChildren<QWidget *>())
            if (!w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(content))
                out.append(w);
        return out;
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

    void walk(QWidget *content) {
        settle();
        ASSERT_NE(content, nullptr);
        const QList<QWidget *> controls = reachable(content);
        ASSERT_GE(controls.size(), 2);
        QWidget *start = QApplication::focusWidget();
        ASSERT_TRUE(start && content->isAncestorOf(start)) << "the dialog takes the focus when it opens";

        QList<QWidget *> forward{start};
        for (int step = 0; step <= controls.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            ASSERT_TRUE(now && content->isAncestorOf(now)) << "Tab leaves the dialog at step " << step;
            if (now == start) break;
            ASSERT_FALSE(forward.contains(now)) << now->metaObject()->className() << " reached twice before wrapping";
            forward.append(now);
        }
        EXPECT_EQ(QApplication::focusWidget(), start) << "Tab wraps inside the dialog";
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

    std::shared_ptr<FreightController> freights;
    std::shared_ptr<WarehouseController> warehouses;
    std::shared_ptr<ComplaintsController> complaints;
    std::shared_ptr<LoginController> login;
    design::TextController recoveryEmail{QStringLiteral("ana@empresa.com")};
    design::FocusHandle recoveryFocus;
};

} // namespace

TEST_F(DialogTabOrderTest, TabAndShiftTabWalkEveryControlOfEachDialogOnce) {
    const struct {
        const char *dialog;
        std::function<QWidget *()> open;
    } cases[] = {
        {"warehouse",
         [&]() -> QWidget * {
             return NewWarehouseDialog::open(window.get(), WarehouseModel::newInstance(), {},
                                             {warehouses, [] { return kCompanyId; }});
         }},
        {"new freight",
         [&]() -> QWidget * {
             return NewFreightDialog::open(window.get(), FreightModel::create(), true, [] {},
                                           {controller, freights, warehouses, [] { return QDate(2030, 3, 10); }, {}});
         }},
        {"incomplete data",
         [&]() -> QWidget * {
             return showCompanyIncompleteDataDialog(window.get(), controller, {.today = [] { return QDate(2024, 6, 10); }})
                 .content();
         }},
        {"complaint",
         [&]() -> QWidget * {
             return NewComplaintDialog::open(window.get(), freightOf(kCompanyId, kDriverId, models_fixtures::at(2024, 5, 1)),
                                             [] {}, {controller, freights, complaints});
         }},
        {"recovery",
         [&]() -> QWidget * { return PasswordRecoveryDialog::open(window.get(), login, &recoveryEmail, &recoveryFocus); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dialog);
        QWidget *content = c.open();
        walk(content);
        while (!host->layers().isEmpty()) host->layers().last().close();
        settle();
    }
}
