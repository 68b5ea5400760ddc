/*
 * Checks the text field family through real key, paste and mouse events in a shown, active window.
 * kMembers maps a class name to a factory, and member() looks one up, so each table-driven case
 * builds a fresh field, optionally with a TextController of its own. Typed and pasted text is
 * masked or filtered per field kind and judged by its rule. That verdict shows in hasError() and
 * in the look's border. Text set from code is shown unchanged and not judged until the user edits
 * it. Further tests cover the limited multi-line field, the chat input's growth, the password eye,
 * submit and tap callbacks, the post code search button, FocusHandle and autofocus.
 */
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/text_fields/cnpj_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/number_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/password_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/post_code_text_field_desktop.h"
#include "design_system/widgets/desktop/text_fields/price_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/mobile/text_fields/email_text_field_mobile.h"
#include "design_system/widgets/mobile/text_fields/limited_text_field_mobile.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace design;
namespace pal = design::palette;

namespace {

// A shown, active window to hold the fields, so focus and keys behave.
struct FieldWindow {
    // Declared before layout, so the widget exists when the initializer below gives it a layout.
    QWidget widget;
    QVBoxLayout *layout = new QVBoxLayout(&widget);
    FieldWindow() {
        widget.resize(700, 600);
        widget.show();
        QApplication::setActiveWindow(&widget);
    }
    // The layout takes the field as a child of the window, so the window owns it and deletes it
    // when the case ends.
    template <class Field> Field *add(Field *field) {
        layout->addWidget(field);
        return field;
    }
};

using Factory = std::function<ValidatedTextField *(TextController *)>;

// A display name paired with a factory that builds that field around a given controller; the tests
// pass null to let a field use its own controller.
struct Member {
    const char *name;
    Factory make;
};

const Member kMembers[] = {
    {"CPFTextFieldWeb", [](TextController *c) { return new CPFTextFieldWeb({.width = 300, .controller = c}); }},
    {"CNPJTextFieldWeb", [](TextController *c) { return new CNPJTextFieldWeb({.width = 300, .controller = c}); }},
    {"EmailTextFieldWeb", [](TextController *c) { return new EmailTextFieldWeb({.width = 300, .controller = c}); }},
    {"PasswordTextFieldWeb",
     [](TextController *c) { return new PasswordTextFieldWeb({.width = 300, .hint = "Senha", .controller = c}); }},
    {"PhoneTextFieldWeb",
     [](TextController *c) { return new PhoneTextFieldWeb({.width = 300, .hint = "Telefone", .controller = c}); }},
    {"PostCodeTextFieldDesktop",
     [](TextController *c) { return new PostCodeTextFieldDesktop({.width = 300, .controller = c}); }},
    {"PriceTextFieldWeb", [](TextController *c) { return new PriceTextFieldWeb({.controller = c}); }},
    {"NumberTextFieldWeb",
     [](TextController *c) { return new NumberTextFieldWeb({.width = 300, .hint = "Peso", .controller = c}); }},
    {"StateRegistrationTextFieldWeb",
     [](TextController *c) { return new StateRegistrationTextFieldWeb({.width = 300, .controller = c}); }},
    {"TextTextFieldWeb",
     [](TextController *c) { return new TextTextFieldWeb({.width = 300, .hint = "Apelido", .controller = c}); }},
    {"EmailTextFieldMobile",
     [](TextController *c) { return new EmailTextFieldMobile({.width = 300, .hint = "nome@exemplo.com", .controller = c}); }},
    {"LimitedTextFieldMobile", [](TextController *c) { return new LimitedTextFieldMobile({.width = 400, .controller = c}); }},
};

// Linear search by exact name. An unknown name throws, so a misspelt case fails loudly instead of
// testing nothing.
const Member &member(const std::string &name) {
    for (const Member &m : kMembers)
        if (name == m.name) return m;
    throw std::runtime_error("no member " + name);
}

// Key by key, as a keyboard would send them (QTest::keyClicks takes ASCII only).
void typeIntoEditor(QWidget *editor, const QString &keys) {
    // ASCII characters go through keyClick; anything else, such as the "á" in a case below, is
    // sent as a key event carrying the character as its text.
    for (const QChar key : keys) {
        if (key.unicode() < 0x80) QTest::keyClick(editor, char(key.unicode()));
        else QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(key), Qt::NoModifier);
    }
}

void typeKeys(ValidatedTextField *field, const QString &keys) {
    field->editor()->setFocus();
    typeIntoEditor(field->editor(), keys);
}

// Replaces the application clipboard text, then sends the platform Paste shortcut, so the field's
// own paste handling runs.
void paste(ValidatedTextField *field, const QString &clip) {
    QApplication::clipboard()->setText(clip);
    field->editor()->setFocus();
    QTest::keySequence(field->editor(), QKeySequence::Paste);
}

// Select all and then Backspace, so the text is emptied by an edit, which fires the rules, rather
// than cleared from code.
void selectAllAndDelete(ValidatedTextField *field) {
    QTest::keySequence(field->editor(), QKeySequence::SelectAll);
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
}

} // namespace

// Keys typed into the real widgets: shown text, the controller's text and the
// red look.
TEST(TextFields, TypedTextIsMaskedAndJudged) {
    struct Case {
        const char *member;
        QString keys;
        QString shown;
        bool red;
    };
    // Each case lists the keys to type, the text the field must then show and whether the field
    // must be red; extra or stray characters show the mask dropping what it does not take, as
    // "529x98.2247251" becoming "529.982.247-25".
    const Case cases[] = {
        {"CPFTextFieldWeb", "5299822472", "529.982.247-2", true},
        {"CPFTextFieldWeb", "52998224725", "529.982.247-25", false},
        {"CPFTextFieldWeb", "529x98.2247251", "529.982.247-25", false},
        {"CPFTextFieldWeb", "12345678909", "123.456.789-09", true},
        {"CPFTextFieldWeb", "00000000000", "000.000.000-00", true},
        {"CNPJTextFieldWeb", "11222333000181", "11.222.333/0001-81", false},
        {"CNPJTextFieldWeb", "11222333000182", "11.222.333/0001-82", true},
        {"EmailTextFieldWeb", "Ana.Silva@empresa.com.br", "Ana.Silva@empresa.com.br", false},
        {"EmailTextFieldWeb", "ana@", "ana@", true},
        {"PasswordTextFieldWeb", "abc1234", "abc1234", true},
        {"PasswordTextFieldWeb", "abc12345", "abc12345", false},
        {"PhoneTextFieldWeb", "11987654321", "(11) 98765-4321", false},
        {"PhoneTextFieldWeb", "1133334444", "(11) 3333-4444", true},
        {"PhoneTextFieldWeb", "11887654321", "(11) 88765-4321", true},
        {"PhoneTextFieldWeb", "01987654321", "(01) 98765-4321", true},
        {"PhoneTextFieldWeb", "119876543210", "(11) 98765-4321", false},
        {"PostCodeTextFieldDesktop", "1234567", "12.345-67", true},
        {"PostCodeTextFieldDesktop", "123456789", "12.345-678", false},
        {"PriceTextFieldWeb", "12345678", "R$ 12.345,67", false},
        {"NumberTextFieldWeb", "12a34567890", "123456789", false},
        {"StateRegistrationTextFieldWeb", "110.042.490.114", "110042490114", false},
        {"TextTextFieldWeb", "olá. tudo bem? sim", "olá. tudo bem? sim", false},
        {"EmailTextFieldMobile", "motorista@drovana", "motorista@drovana", true},
        {"EmailTextFieldMobile", "motorista@drovana.com", "motorista@drovana.com", false},
        {"LimitedTextFieldMobile", "a carga chegou molhada", "a carga chegou molhada", false},
    };
    // A fresh window and controller for each case keep no focus or text from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " typing " + c.keys.toStdString());
        FieldWindow win;
        TextController controller;
        ValidatedTextField *field = win.add(member(c.member).make(&controller));
        typeKeys(field, c.keys);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(controller.text(), c.shown);
        EXPECT_EQ(field->hasError(), c.red);
        // The border must be errorRed exactly when the case is red and primaryBlue otherwise,
        // since the field still has focus from typing.
        EXPECT_EQ(field->look().border, pal::color(c.red ? pal::errorRed : pal::primaryBlue));
    }
}

TEST(TextFields, PastedTextKeepsOnlyWhatTheFieldTakes) {
    struct Case {
        const char *member;
        QString before;  // typed first
        QString clip;
        QString shown;
        bool red;
    };
    // before is typed ahead of the paste. The clip must be filtered the same way typed text is and
    // must be cut at the field's limit.
    const Case cases[] = {
        {"CPFTextFieldWeb", "", "529.982.247-25", "529.982.247-25", false},
        {"CPFTextFieldWeb", "", "CPF: 529 982 247 25 99", "529.982.247-25", false},
        {"NumberTextFieldWeb", "", "1.234.567.890", "123456789", false},
        {"NumberTextFieldWeb", "12", "kg", "12", false},
        {"PhoneTextFieldWeb", "", "(11) 98765-4321", "(11) 98765-4321", false},
        {"PostCodeTextFieldDesktop", "", "01310-100", "01.310-100", false},
        {"PriceTextFieldWeb", "", "R$ 1.500,00", "R$ 1.500,00", false},
        {"PriceTextFieldWeb", "1234567", "8", "R$ 12.345,67", false},
        {"LimitedTextFieldMobile", QString(190, u'a'), QString(20, u'b'), QString(190, u'a') + QString(10, u'b'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + " pasting " + c.clip.toStdString());
        FieldWindow win;
        // Built with a null controller, so the case reads text through field->controller().
        ValidatedTextField *field = win.add(member(c.member).make(nullptr));
        if (!c.before.isEmpty()) typeKeys(field, c.before);
        paste(field, c.clip);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(field->controller()->text(), c.shown);
        EXPECT_EQ(field->hasError(), c.red);
    }
}

TEST(TextFields, LimitedFieldStopsAtTwoHundredAndEnterStartsALine) {
    FieldWindow win;
    TextController controller;
    auto *field = win.add(new LimitedTextFieldMobile({.width = 400, .controller = &controller}));
    // Five keys past the limit are dropped, so the field, the controller and the counter all stop
    // at 200.
    typeKeys(field, QString(205, u'x'));
    EXPECT_EQ(field->text().size(), 200);
    EXPECT_EQ(controller.text().size(), 200);
    EXPECT_EQ(field->counterText(), "200/200");

    // An emoji is one character to the user, and to the counter and the limit.
    field->textEdit()->clear();
    const QString truck = QString::fromUtf8("\xF0\x9F\x9A\x9A");
    typeKeys(field, "ok");
    QTest::sendKeyEvent(QTest::Click, field->editor(), Qt::Key_unknown, truck, Qt::NoModifier);
    // Two typed letters plus one emoji give a count of 3.
    EXPECT_EQ(field->counterText(), "3/200");
    QApplication::clipboard()->setText(truck.repeated(250));
    QTest::keySequence(field->editor(), QKeySequence::Paste);
    EXPECT_EQ(field->counterText(), "200/200");
    // A paste of 250 emoji into a field holding 3 characters keeps 197 of them, so the text is
    // "ok" plus 198 emoji, 200 characters in all.
    EXPECT_EQ(controller.text(), "ok" + truck.repeated(198));

    field->textEdit()->clear();
    typeKeys(field, "linha 1");
    // In this field, Return inserts a line break and does not submit, so the text becomes two
    // lines joined by a newline.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    typeIntoEditor(field->editor(), "linha 2");
    EXPECT_EQ(field->text(), "linha 1\nlinha 2");
}

// The chat input starts one line high and grows a line at a time as the text
// wraps, up to five lines; the sixth scrolls inside. The lines are counted from
// the editor's own layout, so the field and the editor agree.
TEST(TextFields, ChatInputGrowsToFiveLinesThenScrolls) {
    FieldWindow win;
    auto *chat = win.add(new TextTextFieldWeb({.width = 400, .height = 60, .hint = "Digite sua mensagem", .maxLines = 5}));
    win.layout->addStretch();
    QPlainTextEdit *edit = chat->textEdit();
    // One line's spacing in the editor's font, which is the step the field grows by for each added
    // line.
    const int lineHeight = QFontMetrics(edit->font()).lineSpacing();
    EXPECT_EQ(chat->height(), 60);

    auto editorLines = [&] {
        // Grabbing the editor lays the text out at its current width, and the queued scroll bar
        // update is then processed before the lines are counted.
        edit->grab();  // lays the text out at the editor's width
        QCoreApplication::processEvents();  // the editor shows or hides its scroll bar on a queued call
        int lines = 0;
        // An empty block still counts as one line, so an empty editor counts 1.
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) lines += qMax(1, b.lineCount());
        return lines;
    };
    QList<int> seen;
    edit->setFocus();
    // Adds one word at a time until the editor reports six lines; the cap of 200 words stops the
    // loop if the text never wraps.
    for (int word = 0; word < 200 && editorLines() < 6; ++word) {
        typeIntoEditor(edit, word ? " palavra" : "palavra");
        const int lines = editorLines();
        if (!seen.contains(lines)) seen.append(lines);
        SCOPED_TRACE(lines);
        // Height is 60 plus one lineHeight for each line beyond the first, capped at five lines;
        // for example, 3 lines give 60 + 2 * lineHeight, and 6 lines stay at 60 + 4 * lineHeight.
        ASSERT_EQ(chat->height(), 60 + (qMin(lines, 5) - 1) * lineHeight);
        if (lines <= 5) {
            EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
            EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
        }
    }
    // Every count from 1 to 6 must have been seen in order, so the field grows one line at a time
    // and never skips a line.
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(edit->verticalScrollBar()->isVisible()) << "the sixth line scrolls inside the five-line field";

    // Emptied, it goes back to one line.
    QTest::keySequence(edit, QKeySequence::SelectAll);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(chat->height(), 60);
}

// Text set from code is shown as it is: no mask, no filter, no red; the rule
// runs again only once the user edits.
TEST(TextFields, TextFromCodeIsNeitherRewrittenNorJudged) {
    // "1500.0" suits no rule of any member, yet every field must show it unchanged and not red,
    // both at construction and after setText.
    for (const Member &m : kMembers) {
        SCOPED_TRACE(m.name);
        FieldWindow win;
        TextController controller("1500.0");
        ValidatedTextField *field = win.add(m.make(&controller));
        EXPECT_EQ(field->text(), "1500.0");
        EXPECT_FALSE(field->hasError());
        controller.setText("12");
        EXPECT_EQ(field->text(), "12");
        EXPECT_FALSE(field->hasError());
    }

    // A tare from the form stays "1500.0"; typing after it filters as usual.
    FieldWindow win;
    TextController tare;
    QStringList changes;
    auto *number = win.add(new NumberTextFieldWeb(
        {.width = 300, .hint = "Tara", .controller = &tare, .onChanged = [&](const QString &t) { changes << t; }}));
    tare.setText("1500.0");
    EXPECT_EQ(number->text(), "1500.0");
    // Setting the text from code must not call onChanged.
    EXPECT_TRUE(changes.isEmpty());
    number->lineEdit()->setFocus();
    // Moves the cursor to the end without selecting, so the typed key appends instead of
    // replacing.
    number->lineEdit()->end(false);
    QTest::keyClick(number->editor(), Qt::Key_5);
    // Appending "5" gives "1500.05"; the number filter then drops the dot, leaving "150005", and
    // onChanged fires once with that text.
    EXPECT_EQ(number->text(), "150005");
    EXPECT_EQ(changes, QStringList{"150005"});

    // A wrong CPF filled by the form shows no red until it is edited.
    TextController cpf;
    auto *field = win.add(new CPFTextFieldWeb({.width = 300, .controller = &cpf}));
    // A wrong CPF set from code stays black; one Backspace makes it a user edit, and the shorter
    // text is then judged and turns red.
    cpf.setText("111.111.111-11");
    EXPECT_FALSE(field->hasError());
    field->lineEdit()->setFocus();
    field->lineEdit()->end(false);
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "111.111.111-1");
    EXPECT_TRUE(field->hasError());
}

TEST(TextFields, EmptiedByEditingTurnsRedWhereThereIsARule) {
    const std::pair<const char *, QString> filled[] = {
        {"CPFTextFieldWeb", "52998224725"},      {"CNPJTextFieldWeb", "11222333000181"},
        {"EmailTextFieldWeb", "a@b.com"},        {"PasswordTextFieldWeb", "12345678"},
        {"PhoneTextFieldWeb", "11987654321"},    {"PostCodeTextFieldDesktop", "12345678"},
        {"EmailTextFieldMobile", "a@b.com"},     {"PriceTextFieldWeb", "123"},
        {"NumberTextFieldWeb", "12"},            {"StateRegistrationTextFieldWeb", "12"},
        {"TextTextFieldWeb", "abc"},             {"LimitedTextFieldMobile", "abc"},
    };
    // Each field is first filled with a value that passes its rule, so the red seen after emptying
    // comes only from the empty text.
    for (const auto &[name, keys] : filled) {
        SCOPED_TRACE(name);
        FieldWindow win;
        ValidatedTextField *field = win.add(member(name).make(nullptr));
        typeKeys(field, keys);
        EXPECT_FALSE(field->hasError());
        selectAllAndDelete(field);
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(field->controller()->text(), "");
        // Price, number, state registration, free text and limited fields accept empty text; every
        // other kind here must turn red once emptied.
        const bool hasRule = field->fieldSpec().kind != text_rules::FieldKind::Price &&
                             field->fieldSpec().kind != text_rules::FieldKind::Number &&
                             field->fieldSpec().kind != text_rules::FieldKind::StateRegistration &&
                             field->fieldSpec().kind != text_rules::FieldKind::Text &&
                             field->fieldSpec().kind != text_rules::FieldKind::Limited;
        EXPECT_EQ(field->hasError(), hasRule);
    }
}

TEST(TextFields, PasswordIsStarredUntilTheEyeIsTapped) {
    FieldWindow win;
    auto *field = win.add(new PasswordTextFieldWeb({.width = 300, .hint = "Senha"}));
    typeKeys(field, "segredo1");
    EXPECT_TRUE(field->obscureText());
    // Eight typed characters show as eight stars while the text is obscured.
    EXPECT_EQ(field->lineEdit()->displayText(), "********");
    ASSERT_NE(field->trailingButton(), nullptr);
    QTest::mouseClick(field->trailingButton(), Qt::LeftButton);
    EXPECT_FALSE(field->obscureText());
    EXPECT_EQ(field->lineEdit()->displayText(), "segredo1");
    // A second click hides the text again; toggling changes only the display, never the stored
    // text.
    QTest::mouseClick(field->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->displayText(), "********");
    EXPECT_EQ(field->text(), "segredo1");
}

TEST(TextFields, EnterSubmitsTheTextAndTapsAreReported) {
    FieldWindow win;
    QStringList submitted;
    int taps = 0;
    auto *email = win.add(new EmailTextFieldWeb({.width = 300,
                                                 .onTap = [&] { ++taps; },
                                                 .onSubmitted = [&](const QString &t) { submitted << t; }}));
    // A click on the line edit counts as one tap.
    QTest::mouseClick(email->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    typeKeys(email, "ana@empresa.com");
    QTest::keyClick(email->editor(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{"ana@empresa.com"});

    // The chat input wraps a long text and sends it on Enter without a new line.
    submitted.clear();
    auto *chat = win.add(new TextTextFieldWeb({.width = 300, .height = 120, .hint = "Digite sua mensagem",
                                               .onSubmitted = [&](const QString &t) { submitted << t; },
                                               .maxLines = 5}));
    // The sentence is repeated three times to make text long enough to wrap at a width of 300.
    const QString longText = QString("a carga sai amanhã cedo do armazém ").repeated(3);
    typeKeys(chat, longText);
    // In the chat input, Return and Enter each submit the whole text and add no newline, so it is
    // reported twice and stays unchanged.
    QTest::keyClick(chat->editor(), Qt::Key_Return);
    QTest::keyClick(chat->editor(), Qt::Key_Enter);
    EXPECT_EQ(chat->text(), longText);
    EXPECT_EQ(submitted, (QStringList{longText, longText}));
    chat->textEdit()->grab();  // lays the text out at the field's width
    EXPECT_GT(chat->textEdit()->document()->firstBlock().lineCount(), 1);
}

TEST(TextFields, PostCodeSearchButtonAwaitsOnSearch) {
    FieldWindow win;
    int searches = 0;
    auto *withSearch = win.add(new PostCodeTextFieldDesktop(
        {.width = 300, .onSearch = [&]() -> QCoro::Task<void> {
             ++searches;
             co_return;
         },
         .showSearch = true}));
    // Without showSearch, the field has no trailing button at all.
    auto *without = win.add(new PostCodeTextFieldDesktop({.width = 300}));
    EXPECT_EQ(without->trailingButton(), nullptr);
    ASSERT_NE(withSearch->trailingButton(), nullptr);
    QTest::mouseClick(withSearch->trailingButton(), Qt::LeftButton);
    EXPECT_EQ(searches, 1);
}

TEST(TextFields, FocusHandleMovesAndFollowsFocusAndColours) {
    FieldWindow win;
    FocusHandle cpfFocus, mailFocus;
    auto *cpf = win.add(new CPFTextFieldWeb({.width = 300, .focusNode = &cpfFocus}));
    auto *mail = win.add(new EmailTextFieldMobile({.width = 300, .hint = "nome@exemplo.com", .focusNode = &mailFocus}));

    // Before any focus, the desktop CPF icon is idle grey, and the mobile email field has a dark
    // hint icon over the mobile fill.
    EXPECT_EQ(cpf->look().icon, pal::color(pal::idleBorderGrey));
    EXPECT_EQ(mail->look().icon, pal::color(pal::hintDark));
    EXPECT_EQ(mail->look().fill, pal::color(pal::mobileInputFill));

    QList<bool> changes;
    QObject::connect(&cpfFocus, &FocusHandle::focusChanged, [&](bool f) { changes << f; });
    // Requesting focus through the handle gives the field its focused look: a blue border of width
    // 1.0 and a blue icon.
    cpfFocus.requestFocus();
    EXPECT_TRUE(cpfFocus.hasFocus());
    EXPECT_TRUE(cpf->isFocusedLook());
    EXPECT_EQ(cpf->look().border, pal::color(pal::primaryBlue));
    EXPECT_EQ(cpf->look().borderWidth, 1.0);
    EXPECT_EQ(cpf->look().icon, pal::color(pal::primaryBlue));

    mailFocus.requestFocus();
    EXPECT_FALSE(cpfFocus.hasFocus());
    EXPECT_TRUE(mailFocus.hasFocus());
    // Moving focus to the email field makes the CPF handle report losing focus, so the handle's
    // signal fires true and then false.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(mail->look().borderWidth, 1.5);
    // The mobile field's focused border is 1.5 wide, with a corner radius of 12.
    EXPECT_EQ(mail->look().radius, 12);

    // A wrong value keeps the red look with or without focus.
    typeIntoEditor(mail->editor(), "x");
    EXPECT_EQ(mail->look().border, pal::color(pal::errorRed));
    mailFocus.unfocus();
    EXPECT_FALSE(mailFocus.hasFocus());
    EXPECT_EQ(mail->look().border, pal::color(pal::errorRed));
    // A refused value keeps the red border after the focus leaves, over a fill of errorRed at 0.2
    // opacity.
    EXPECT_EQ(mail->look().fill, pal::atOpacity(pal::errorRed, 0.2));
}

TEST(TextFields, AutofocusTakesFocusWhenShown) {
    QWidget window;
    auto *email = new EmailTextFieldWeb({.width = 300, .autofocus = true}, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    // The field takes focus only once its window is shown and active, and both the line edit and
    // its focus handle report it.
    EXPECT_TRUE(email->lineEdit()->hasFocus());
    EXPECT_TRUE(email->focusNode()->hasFocus());
}
