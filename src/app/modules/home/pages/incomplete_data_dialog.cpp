/*
 * Shows a held-back company the pieces its review rejected, pre-filled from the current company,
 * and sends the corrected data back for review. The constructor reads the rejected documents into
 * _askedFields, the text controllers and the two image buffers before building the form, so
 * buildForm adds a field or document tile only for a piece in that list. sendForReview runs
 * _validateFields over _askedFields in their listed order. It then copies each asked piece into a
 * copy of the current company and hands it to the controller. On success the dialog's layer closes
 * and the under-review dialog opens in the same window.
 */
#include "app/modules/home/pages/incomplete_data_dialog.h"

#include "app/utils/guarded_action.h"

#include "app/modules/home/home_controller.h"
#include "app/modules/home/pages/company_under_review_dialog.h"
#include "core/services/doc_validator.h"
#include "core/utils/image_parser.h"
#include "design_system/look/fonts.h"
#include "design_system/look/palette.h"
#include "design_system/widgets/desktop/buttons/add_image_button_web.h"
#include "design_system/widgets/desktop/buttons/standard_button.h"
#include "design_system/widgets/desktop/cards/card_parts.h"
#include "design_system/widgets/desktop/dialogs/loading_dialog.h"
#include "design_system/widgets/desktop/text/label_style.h"
#include "design_system/widgets/desktop/text/text_label.h"
#include "design_system/widgets/desktop/text_fields/cnpj_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/cpf_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/date_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/email_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/phone_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/state_registration_text_field_web.h"
#include "design_system/widgets/desktop/text_fields/text_controller.h"
#include "design_system/widgets/desktop/text_fields/text_text_field_web.h"
#include "design_system/widgets/manager/custom_toast.h"
#include "design_system/widgets/shared/error_text.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

using namespace design;

namespace {

// Document names as they appear in the rejected list; _initDocs skips any name outside these ten.
const QString kRazaoSocial = QStringLiteral("razao_social");
const QString kCnpj = QStringLiteral("cnpj");
const QString kTelefone = QStringLiteral("telefone_empresa");
const QString kInscricao = QStringLiteral("inscricao_estadual");
const QString kDataAbertura = QStringLiteral("data_abertura");
const QString kNome = QStringLiteral("nome");
const QString kCpf = QStringLiteral("cpf");
const QString kEmail = QStringLiteral("email");
const QString kFrente = QStringLiteral("documento_frente");
const QString kVerso = QStringLiteral("documento_verso");
const QString kDatePattern = QStringLiteral("dd/MM/yyyy");
const QString kInvalidCnpj = QStringLiteral("CNPJ vazio ou inválido");
const QString kInvalidCpf = QStringLiteral("CPF vazio ou inválido");
const QString kContactInvalidEmail = QStringLiteral("E-mail vazio ou inválido");
constexpr int kIncompletePadding = 24;

// The toast text for each piece left empty, looked up by _validateFields.
const QHash<QString, QString> &emptyFieldTexts() {
    static const QHash<QString, QString> texts{
        {kRazaoSocial, QStringLiteral("Preencha a Razão Social da empresa")},
        {kCnpj, QStringLiteral("Preencha o CPNJ da empresa")},
        {kTelefone, QStringLiteral("Preencha o telefone de contato da empresa")},
        {kInscricao, QStringLiteral("Preencha a Inscrição Estadual da empresa")},
        {kDataAbertura, QStringLiteral("Preencha a Data de Abertura da empresa")},
        {kNome, QStringLiteral("Preencha o nome completo do responsável pela empresa")},
        {kCpf, QStringLiteral("Preencha o CPF do responsável pela empresa")},
        {kEmail, QStringLiteral("Preencha o e-mail do responsável pela empresa")},
        {kFrente, QStringLiteral("Adicione a frente do documento do responsável")},
        {kVerso, QStringLiteral("Adicione o verso do documento do responsável")},
    };
    return texts;
}

// Keeps ASCII digits only: "12.345.678/0001-90" gives "12345678000190".
QString digitsOnly(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    return out;
}

// The field under a caption in the hint colour, so a filled field still says what it holds.
void addCaptioned(QVBoxLayout *column, const QString &caption, QWidget *field) {
    auto *label = styledLabel(caption, label_styles::caption);
    label->setContentsMargins(16, 0, 0, 0);
    auto *block = new QVBoxLayout;
    block->setSpacing(4);
    block->addWidget(label);
    block->addWidget(field);
    column->addLayout(block);
}

// Gives nothing when the user cancels. A chosen file that cannot be opened gives an empty array
// instead, which pickPicture still passes on to compress.
QCoro::Task<std::optional<QByteArray>> pickFromDisk(QPointer<QWidget> parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Selecione uma imagem"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (path.isEmpty()) co_return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) co_return QByteArray();
    co_return file.readAll();
}

} // namespace

// The ten pieces in a fixed order; the first eight are the text pieces, which the constructor
// relies on with mid(0, 8).
const QStringList &CompanyIncompleteDataDialog::pieceNames() {
    static const QStringList names{kRazaoSocial, kCnpj, kTelefone, kInscricao, kDataAbertura,
                                   kNome,        kCpf,  kEmail,    kFrente,    kVerso};
    return names;
}

CompanyIncompleteDataDialog::CompanyIncompleteDataDialog(std::shared_ptr<HomeController> controller, Inputs inputs,
                                                         QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("CompanyIncompleteDataDialog"));
    // The default picker holds the dialog through a QPointer, so a dialog destroyed meanwhile is
    // not used as the file dialog's parent.
    if (!_in.pickImage) {
        const QPointer<QWidget> self(this);
        _in.pickImage = [self] { return pickFromDisk(self); };
    }
    // The default compressor is the image parser's; a test can supply its own through Inputs.
    if (!_in.compress) _in.compress = [](QByteArray bytes) { return core::ImageParser::compressImage(std::move(bytes)); };
    // Every piece gets a focus handle, but only the eight text pieces get a text controller; the
    // two document images keep their bytes in _front and _back.
    for (const QString &piece : pieceNames()) _focus.insert(piece, new FocusHandle(this));
    for (const QString &piece : pieceNames().mid(0, 8)) _texts.insert(piece, new TextController(this));

    // Must run before buildForm, which reads the _askedFields and the _front and _back images that
    // _initDocs sets.
    _initDocs();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kIncompletePadding, kIncompletePadding, kIncompletePadding, kIncompletePadding);
    column->setSpacing(16);

    auto *titleBlock = new QWidget(this);
    titleBlock->setFixedWidth(400);
    auto *tl = new QVBoxLayout(titleBlock);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    _title = styledLabel(QStringLiteral("Dados incompletos"), LabelStyle{24, 700, palette::warningOrange}, titleBlock);
    _subtitle = styledLabel(_getSubTitle(), LabelStyle{16, 400, palette::mutedGrey}, titleBlock);
    _subtitle->setWordWrap(true);
    _subtitle->setFixedWidth(400);
    // A wrapped label in a layer sized from hints needs its height said outright.
    _subtitle->setMinimumHeight(qMax(0, _subtitle->heightForWidth(400)));
    // Hidden when _getSubTitle gives nothing, that is when neither the rejected item nor the
    // incomplete-data item is set.
    _subtitle->setVisible(!_subtitle->text().isEmpty());
    tl->addWidget(_title);
    tl->addWidget(_subtitle);
    column->addWidget(titleBlock, 0, Qt::AlignLeft);

    auto *scroll = new QScrollArea(this);
    // The form scrolls inside a fixed 600 by 500 area; sizeHint adds the padding to this width.
    scroll->setFixedSize(600, 500);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    buildForm(body);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on
    column->addWidget(scroll, 0, Qt::AlignHCenter);

    // Like the under-review dialog, this one can be left by leaving the account.
    _exit = newExitButton([this] { _signOut(); }, this);
    _send = new StandardButton({.label = QStringLiteral("Enviar para análise"),
                                .height = 45,
                                .width = 200,
                                .fillColor = palette::color(palette::primaryBlue),
                                .onPressed = [this] { sendForReview(); }},
                               this);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(20);
    actions->addStretch(1);
    actions->addWidget(_exit);
    actions->addWidget(_send);
    actions->addStretch(1);
    column->addLayout(actions);
}

// Delegates with default Inputs, so the disk picker and the image parser's compressor are used.
CompanyIncompleteDataDialog::CompanyIncompleteDataDialog(std::shared_ptr<HomeController> controller)
    : CompanyIncompleteDataDialog(std::move(controller), Inputs{}) {}

CompanyIncompleteDataDialog::~CompanyIncompleteDataDialog() = default;

const core::CadastralStatusItemModel &CompanyIncompleteDataDialog::_getStatus() const {
    const core::CadastralStatusModel &status = _controller->currentCompany().situacaoCadastral;
    // A blocked company lists its rejected data in the "rejeitado" item, or
    // else in its own; the first set item that lists anything is used, so a
    // company held back is never shown an empty form.
    QList<const core::CadastralStatusItemModel *> candidates;
    if (status.rejeitado.situacao) candidates << &status.rejeitado;
    // Trace: with bloqueado set and rejeitado unset, the candidates are rejeitado then bloqueado,
    // so rejeitado's list is used when it holds anything and bloqueado's otherwise. With no flag
    // set at all, dadosIncompletos is returned.
    if (status.bloqueado.situacao) candidates << &status.rejeitado << &status.bloqueado;
    if (status.dadosIncompletos.situacao) candidates << &status.dadosIncompletos;
    for (const core::CadastralStatusItemModel *item : std::as_const(candidates))
        if (!item->documentosRejeitados.isEmpty()) return *item;
    if (!candidates.isEmpty()) return *candidates.first();
    return status.dadosIncompletos;
}

void CompanyIncompleteDataDialog::_initDocs() {
    // Copied from the chosen status item; its order becomes the order in which _validateFields
    // checks the pieces and reports the first problem.
    _rejected = _getStatus().documentosRejeitados;
    const core::CompanyModel &company = _controller->currentCompany();
    for (const core::DocumentModel &doc : std::as_const(_rejected)) {
        const QString &name = doc.nome;
        // Each piece is asked once even when it is listed twice, and names outside pieceNames are
        // skipped.
        if (!pieceNames().contains(name) || _askedFields.contains(name)) continue;
        _askedFields.append(name);
        // Each text starts with the company's current value and each image with the stored one, so
        // an untouched piece goes back unchanged. The opening date is shown as its local-time
        // calendar date in the pt-BR dd/MM/yyyy pattern.
        if (name == kRazaoSocial) _texts[name]->setText(company.razaoSocial);
        else if (name == kCnpj) _texts[name]->setText(company.cnpj);
        else if (name == kTelefone) _texts[name]->setText(company.telefoneEmpresa);
        else if (name == kInscricao) _texts[name]->setText(company.inscricaoEstadual);
        else if (name == kDataAbertura)
            _texts[name]->setText(QLocale(QLocale::Portuguese, QLocale::Brazil)
                                      .toString(company.dataAbertura.toLocalTime().date(), kDatePattern));
        else if (name == kNome) _texts[name]->setText(company.responsavel.nome);
        else if (name == kCpf) _texts[name]->setText(company.responsavel.cpf);
        else if (name == kEmail) _texts[name]->setText(company.responsavel.email);
        else if (name == kFrente) _front = company.responsavel.documentoFrente;
        else if (name == kVerso) _back = company.responsavel.documentoVerso;
    }
}

// The rejected item's text wins when both it and incomplete data are set; a company with only
// bloqueado set gets no subtitle.
QString CompanyIncompleteDataDialog::_getSubTitle() const {
    const core::CadastralStatusModel &status = _controller->currentCompany().situacaoCadastral;
    if (status.rejeitado.situacao) return QStringLiteral("Entre em contato com o suporte para maiores informações");
    if (status.dadosIncompletos.situacao)
        return QStringLiteral("O seu cadastro foi analisado e precisa ser completado com os dados abaixo para que "
                              "possa utilizar a plataforma.");
    return QString();
}

// Fields are added in this fixed order whatever the order of the rejected list, and each field is
// recorded in _fields under its piece.
void CompanyIncompleteDataDialog::buildForm(QWidget *body) {
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 8, 12, 8);
    l->setSpacing(14);
    const auto asked = [this](const QString &piece) { return _askedFields.contains(piece); };
    // Builds, for one piece, a tap handler that asks that piece's focus handle for focus.
    const auto focusOn = [this](const QString &piece) { return [this, piece] { _focus[piece]->requestFocus(); }; };
    // Enter in a field does nothing; only the send button submits.
    const TextCallback ignoreEnter = [](const QString &) {};
    const qreal w = 560;
    ValidatedTextField *f = nullptr;

    if (asked(kRazaoSocial)) {
        f = new TextTextFieldWeb({.width = w, .hint = QStringLiteral("Razão Social"), .controller = _texts[kRazaoSocial],
                                  .focusNode = _focus[kRazaoSocial], .onTap = focusOn(kRazaoSocial),
                                  .onSubmitted = ignoreEnter});
        _fields.insert(kRazaoSocial, f);
        addCaptioned(l, QStringLiteral("Razão Social"), f);
    }
    if (asked(kCnpj)) {
        f = new CNPJTextFieldWeb({.width = w, .controller = _texts[kCnpj], .focusNode = _focus[kCnpj],
                                  .onTap = focusOn(kCnpj), .onSubmitted = ignoreEnter});
        _fields.insert(kCnpj, f);
        addCaptioned(l, QStringLiteral("CNPJ"), f);
    }
    if (asked(kTelefone)) {
        f = new PhoneTextFieldWeb({.width = w, .hint = QStringLiteral("Telefone"), .controller = _texts[kTelefone],
                                   .focusNode = _focus[kTelefone], .onTap = focusOn(kTelefone),
                                   .onSubmitted = ignoreEnter});
        _fields.insert(kTelefone, f);
        addCaptioned(l, QStringLiteral("Telefone"), f);
    }
    if (asked(kInscricao)) {
        f = new StateRegistrationTextFieldWeb({.width = w, .controller = _texts[kInscricao],
                                               .focusNode = _focus[kInscricao], .onTap = focusOn(kInscricao),
                                               .onSubmitted = ignoreEnter});
        _fields.insert(kInscricao, f);
        addCaptioned(l, QStringLiteral("Inscrição Estadual"), f);
    }
    // The date field is narrower, has no onTap and receives _in.today as its current day.
    if (asked(kDataAbertura)) {
        f = new DateTextFieldWeb({.width = 250, .hint = QStringLiteral("Data de Abertura"),
                                  .controller = _texts[kDataAbertura], .focusNode = _focus[kDataAbertura],
                                  .onSubmitted = ignoreEnter,
                                  .helpText = QStringLiteral("Selecione a data de abertura da empresa"),
                                  .today = _in.today});
        _fields.insert(kDataAbertura, f);
        addCaptioned(l, QStringLiteral("Data de Abertura"), f);
    }
    if (asked(kNome)) {
        f = new TextTextFieldWeb({.width = w, .hint = QStringLiteral("Nome completo"), .controller = _texts[kNome],
                                  .focusNode = _focus[kNome], .onTap = focusOn(kNome), .onSubmitted = ignoreEnter});
        _fields.insert(kNome, f);
        addCaptioned(l, QStringLiteral("Nome completo"), f);
    }
    if (asked(kCpf)) {
        f = new CPFTextFieldWeb({.width = w, .controller = _texts[kCpf], .focusNode = _focus[kCpf],
                                 .onTap = focusOn(kCpf), .onSubmitted = ignoreEnter});
        _fields.insert(kCpf, f);
        addCaptioned(l, QStringLiteral("CPF"), f);
    }
    if (asked(kEmail)) {
        f = new EmailTextFieldWeb({.width = w, .controller = _texts[kEmail], .focusNode = _focus[kEmail],
                                   .onTap = focusOn(kEmail), .onSubmitted = ignoreEnter});
        _fields.insert(kEmail, f);
        addCaptioned(l, QStringLiteral("E-mail"), f);
    }
    if (asked(kFrente) || asked(kVerso)) {
        // Only the side the review asked for is offered.
        auto *tiles = new QWidget(body);
        auto *tr = new QHBoxLayout(tiles);
        tr->setContentsMargins(0, 0, 0, 0);
        tr->setSpacing(20);
        // The pick callback holds only a QPointer, so a tap that outlives the dialog does nothing.
        const QPointer<CompanyIncompleteDataDialog> self(this);
        const auto tile = [&](bool front) {
            const AsyncCallback pick = [self, front]() -> QCoro::Task<void> {
                if (self) co_await self->pickPicture(front);
            };
            auto *t = new AddImageButtonWeb({.height = 200,
                                             .width = 280,
                                             .label = front ? QStringLiteral("CPF, RG ou CNH - Frente")
                                                            : QStringLiteral("CPF, RG ou CNH - Verso"),
                                             .imageBytes = front ? _front : _back,
                                             .onTap = pick},
                                            tiles);
            t->setFocusPolicy(Qt::StrongFocus);
            QPointer<AddImageButtonWeb> guard(t);
            // Lets _showError focus a document tile through the same FocusHandle path as a text
            // field; the guard skips a tile that is already destroyed.
            connect(_focus[front ? kFrente : kVerso], &FocusHandle::focusRequested, t, [guard] {
                if (guard) guard->setFocus(Qt::OtherFocusReason);
            });
            tr->addWidget(t);
            return t;
        };
        if (asked(kFrente)) _frontTile = tile(true);
        if (asked(kVerso)) _backTile = tile(false);
        tr->addStretch(1);
        l->addWidget(tiles);
        auto *hint = styledLabel(QStringLiteral("Cada imagem deve conter no máximo 148 KB após a conversão."),
                                 label_styles::caption, body);
        l->addWidget(hint);
    }
    l->addStretch(1);
}

// Copies both callables before the first await, because the dialog may be destroyed while the
// picker or compressor runs; self is checked after each await.
QCoro::Task<void> CompanyIncompleteDataDialog::pickPicture(bool front) {
    const QPointer<CompanyIncompleteDataDialog> self(this);
    const auto pickImage = _in.pickImage;
    const auto compress = _in.compress;
    const std::optional<QByteArray> picked = co_await pickImage();
    if (!self || !picked) co_return;
    // The busy dialog stays up during compression and is closed after either outcome, including a
    // throw.
    const LayerHandle loading = showLoadingDialog(this, front ? QStringLiteral("Processando imagem...") : QString());
    QByteArray result;
    try {
        result = co_await compress(*picked);
    } catch (const std::exception &) {
        result.clear();
    }
    loading.close();
    if (!self) co_return;
    QByteArray &buffer = front ? _front : _back;
    AddImageButtonWeb *tileWidget = front ? _frontTile : _backTile;
    // An empty result, or one above kMaxPictureBytes, clears that side's bytes. A bad pick
    // therefore also removes the earlier image, and that side then fails the empty check on send.
    if (result.isEmpty()) {
        CustomToast(this).errorToast(QStringLiteral("Erro ao converter imagem."));
        buffer.clear();
    } else if (result.size() > kMaxPictureBytes) {
        buffer.clear();
        CustomToast(this).warningToast(
            QStringLiteral("A imagem após convertida deve ter no máximo 148 KB.\nTamanho atual: %1").arg(result.size()));
    } else {
        buffer = result;
    }
    // The tile is refreshed even on failure, so it shows the cleared image.
    if (tileWidget) tileWidget->setImageBytes(buffer);
}

// Returns false so a validator can return it directly. The focus request waits for the event loop
// and is dropped if the handle is gone by then.
bool CompanyIncompleteDataDialog::_showError(FocusHandle *focus, const QString &text) {
    QPointer<FocusHandle> guard(focus);
    QTimer::singleShot(0, this, [guard] {
        if (guard) guard->requestFocus();
    });
    CustomToast(this).errorToast(text);
    return false;
}

bool CompanyIncompleteDataDialog::_validateFields() {
    // First pass: every asked piece must be non-empty, and the first empty one in _askedFields
    // order is reported and ends the check.
    for (const QString &piece : std::as_const(_askedFields)) {
        bool empty = false;
        if (piece == kFrente) empty = _front.isEmpty();
        else if (piece == kVerso) empty = _back.isEmpty();
        else empty = _texts[piece]->text().isEmpty();
        if (empty) return _showError(_focus[piece], emptyFieldTexts().value(piece));
    }
    // Then the documents and the e-mail by the sign-up's own rules: a
    // corrected value that sign-up would refuse never reaches the review.
    for (const QString &piece : std::as_const(_askedFields)) {
        // Image pieces have no text controller and read as empty here, which none of the checks
        // below looks at.
        const QString value = _texts.contains(piece) ? _texts[piece]->text() : QString();
        // Trace: a valid "12.345.678/0001-90" passes only when the company's id is exactly
        // "12345678000190".
        if (piece == kCnpj) {
            if (!core::DocValidator::validateCnpj(value)) return _showError(_focus[piece], kInvalidCnpj);
            // The company's document is named by its CNPJ: the two never part.
            if (digitsOnly(value) != _controller->currentCompany().id)
                return _showError(_focus[piece], cnpjChangeRefusedText());
        } else if (piece == kCpf && !core::DocValidator::validateCpf(value)) {
            return _showError(_focus[piece], kInvalidCpf);
        } else if (piece == kEmail && !core::DocValidator::validateEmail(value)) {
            return _showError(_focus[piece], kContactInvalidEmail);
        }
    }
    return true;
}

QString CompanyIncompleteDataDialog::cnpjChangeRefusedText() {
    return QStringLiteral("O CNPJ identifica o cadastro da empresa e não pode ser alterado. "
                          "Para outro CNPJ, faça um novo cadastro.");
}

// Starts from the current company, so pieces not asked keep their stored values. The CNPJ is
// stored as digits only, while the CPF and the other texts are stored as typed.
core::CompanyModel CompanyIncompleteDataDialog::_fillModelToUpdate() {
    core::CompanyModel company = _controller->currentCompany();
    for (const QString &piece : std::as_const(_askedFields)) {
        if (piece == kRazaoSocial) company.razaoSocial = _texts[piece]->text();
        else if (piece == kCnpj) company.cnpj = digitsOnly(_texts[piece]->text());
        else if (piece == kTelefone) company.telefoneEmpresa = _texts[piece]->text();
        else if (piece == kInscricao) company.inscricaoEstadual = _texts[piece]->text();
        else if (piece == kDataAbertura) {
            // Parses the same pt-BR pattern used to fill the field and stores that day at 00:00.
            const QDate date = QLocale(QLocale::Portuguese, QLocale::Brazil).toDate(_texts[piece]->text(), kDatePattern);
            company.dataAbertura = QDateTime(date, QTime(0, 0));
        } else if (piece == kNome) company.responsavel.nome = _texts[piece]->text();
        else if (piece == kCpf) company.responsavel.cpf = _texts[piece]->text();
        else if (piece == kEmail) company.responsavel.email = _texts[piece]->text();
        else if (piece == kFrente) company.responsavel.documentoFrente = _front;
        else if (piece == kVerso) company.responsavel.documentoVerso = _back;
    }
    return company;
}

QCoro::Task<void> CompanyIncompleteDataDialog::sendForReview() {
    // A form that fails its checks sends nothing.
    if (!_validateFields()) co_return;
    // A failure means nothing reached the review: the dialog stays with what was typed.
    auto action = app::guardedAction(
        this,
        {.name = "sending the company's data for review",
         .describe = [](const std::exception &) {
             return QStringLiteral("Não foi possível enviar os dados para análise. Tente novamente.");
         }},
        [this, controller = _controller](app::ActionRun &run) -> QCoro::Task<void> {
            // Built inside the run, after both validation passes succeeded.
            const core::CompanyModel company = _fillModelToUpdate();
            co_await run(controller->updateCompanyData(company));
            run.success(QStringLiteral("Dados enviados para análise!"));
            // The window is taken before the layer closes, since closing may destroy this dialog.
            // The under-review dialog then opens in that window with the captured controller.
            const QPointer<QWidget> context = run.window();
            LayerHandle::containing(this).close();
            if (context) showCompanyInAnalisysDialog(context, controller);
        });
    co_await std::move(action);
}

// Signs out through the shared dialog helper, using this dialog's controller.
void CompanyIncompleteDataDialog::_signOut() { signOutFromDialog(this, *_controller); }

QString CompanyIncompleteDataDialog::titleText() const { return _title->text(); }
QString CompanyIncompleteDataDialog::subtitleText() const { return _subtitle->text(); }

// 600 for the scroll area plus 24 of padding on each side gives 648 wide; the height is the
// layout's own.
QSize CompanyIncompleteDataDialog::sizeHint() const { return QSize(600 + 2 * kIncompletePadding, QWidget::sizeHint().height()); }

void CompanyIncompleteDataDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Paints the white card panel that the dialog's content sits on.
    paintCardPanel(p, QRectF(rect()), Qt::white, 16);
}

// Opens the dialog in the context widget's overlay host as a layer that a tap outside does not
// close.
design::LayerHandle showCompanyIncompleteDataDialog(const QWidget *context, std::shared_ptr<HomeController> controller,
                                                    CompanyIncompleteDataDialog::Inputs inputs) {
    return OverlayHost::of(context)->open(new CompanyIncompleteDataDialog(std::move(controller), std::move(inputs)),
                                          {.dismissible = false});
}
