// What the platform's review desk writes: a company's review states, each
// item whole, and the review of a complaint.
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/peers/peer_records.h"
#include "sandbox/server/services.h"

namespace sandbox::peers {

namespace {

// The sender written into every notification the desk sends.
const QString kPlatform = QStringLiteral("drovana");

// The pieces of company data a reviewer can send back, with their labels.
const QList<std::pair<QString, QString>> &pieces() {
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("razao_social"), QStringLiteral("Razão Social")},
        {QStringLiteral("cnpj"), QStringLiteral("CNPJ")},
        {QStringLiteral("telefone_empresa"), QStringLiteral("Telefone")},
        {QStringLiteral("inscricao_estadual"), QStringLiteral("Inscrição Estadual")},
        {QStringLiteral("data_abertura"), QStringLiteral("Data de Abertura")},
        {QStringLiteral("nome"), QStringLiteral("Nome completo")},
        {QStringLiteral("cpf"), QStringLiteral("CPF")},
        {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("documento_frente"), QStringLiteral("CPF, RG ou CNH - Frente")},
        {QStringLiteral("documento_verso"), QStringLiteral("CPF, RG ou CNH - Verso")},
    };
    return list;
}

// Each requested name must match one of the pieces; the first unknown one is answered with 400,
// and the message lists every valid name. A name given twice is kept twice, and an empty list
// leaves no rejected documents.
QList<std::pair<QString, QString>> rejectedDocuments(const Json &args) {
    QList<std::pair<QString, QString>> out;
    for (const QString &name : argTextList(args, "documents")) {
        bool known = false;
        for (const auto &[piece, label] : pieces())
            if (piece == name) {
                out.append({piece, label});
                known = true;
            }
        if (!known) {
            QStringList names;
            for (const auto &p : pieces()) names.append(p.first);
            badArgument(QStringLiteral("Unknown document \"%1\"; one of: %2").arg(name, names.join(QStringLiteral(", "))));
        }
    }
    return out;
}

// One review outcome, copied into each action's closure. holds points to a string literal, so it
// outlives the table.
struct Decision {
    const char *holds;                 // the state set with the remark and documents
    QStringList cleared;               // states set to false
    const char *title;                 // the company's notification
    bool takesDocuments = false;
};

// The company must exist (404 otherwise) before anything is written. The held state gets the
// remark and, for decisions that take them, the rejected documents. Each cleared state gets false
// with an empty remark. Both are signed by the reviewer.
Json decide(Services &s, const Json &args, const Decision &d) {
    const QString companyId = argText(args, "company");
    const QString path = QStringLiteral("empresas/") + companyId;
    requireDocument(s, path, QStringLiteral("Company"));
    const qint64 now = s.nowMicros();
    const QString remark = argText(args, "remark", QString());
    const auto docs = d.takesDocuments ? rejectedDocuments(args) : QList<std::pair<QString, QString>>{};
    QList<std::pair<QString, Json>> changes{
        {QStringLiteral("situacao_cadastral.") + QLatin1String(d.holds), reviewItem(true, now, remark, docs)}};
    for (const QString &state : d.cleared)
        changes.append({QStringLiteral("situacao_cadastral.") + state, reviewItem(false, now, QString())});
    // All state changes go in one write, and the company's notification follows it. For
    // review-reject, "rejeitado" becomes true and "em_analise" and "aprovado" false, while "ativo"
    // and the other states stay as stored.
    updatePaths(s, path, changes);
    notifyCompany(s, companyId, QStringLiteral("sistema"), QString::fromUtf8(d.title), kPlatform, companyId);
    return {{"company", companyId.toStdString()}, {"state", d.holds}};
}

// A complaint is refused when it is resolved or already under review, so the action moves it into
// review only once.
Json reviewComplaint(Services &s, const Json &args) {
    const QString id = argText(args, "complaint");
    const QString path = QStringLiteral("administrativo/drovana/reclamacoes/") + id;
    const auto doc = requireDocument(s, path, QStringLiteral("Complaint"));
    if (boolAt(doc.fields, QStringLiteral("status.resolvido.situacao"))) refuse(QStringLiteral("Complaint %1 is resolved.").arg(id));
    if (boolAt(doc.fields, QStringLiteral("status.em_analise.situacao")))
        refuse(QStringLiteral("Complaint %1 is already under review.").arg(id));
    // This item uses "atualizado_em", not "modificado_em", and it has no reviewer field, unlike
    // the company review items.
    updatePaths(s, path,
                {{QStringLiteral("status.em_analise"),
                  wire::map({{"situacao", wire::boolean(true)},
                             {"atualizado_em", wire::timestamp(s.nowMicros())},
                             {"observacao", wire::text(argText(args, "remark", QString()))}})}});
    // The notification is skipped without error when the complaint names no company or the company
    // document is absent. Its object id is the complaint's id.
    const QString companyId = textAt(doc.fields, QStringLiteral("id_empresa"));
    if (!companyId.isEmpty() && firestore::getDocument(s, QStringLiteral("empresas/") + companyId))
        notifyCompany(s, companyId, QStringLiteral("sistema"),
                      QStringLiteral("A reclamação sobre o frete ") + textAt(doc.fields, QStringLiteral("protocolo_frete"))
                          + QStringLiteral(" está em análise"),
                      kPlatform, id);
    return {{"complaint", id.toStdString()}, {"state", "em_analise"}};
}

} // namespace

// Adds five company decisions and the complaint review. The company decisions differ only in their
// Decision, and the lambda keeps a copy of it for each entry.
void addReviewDeskActions(std::vector<PeerAction> &t) {
    const QStringList company{QStringLiteral("company")};
    const QStringList remarkDocs{QStringLiteral("remark"), QStringLiteral("documents")};
    const QStringList remark{QStringLiteral("remark")};
    const auto add = [&t](const char *name, const char *summary, QStringList required, QStringList optional, Decision d) {
        t.push_back({QString::fromLatin1(name), QString::fromLatin1(summary), std::move(required), std::move(optional),
                     [d](Services &s, const Json &a) { return decide(s, a, d); }});
    };
    add("review-ask-completion", "ask the company to complete data (documents=cnpj,razao_social,...)", company, remarkDocs,
        {"dados_incompletos", {QStringLiteral("em_analise")}, "Seu cadastro precisa ser completado", true});
    add("review-reject", "reject the company", company, remarkDocs,
        {"rejeitado", {QStringLiteral("em_analise"), QStringLiteral("aprovado")}, "Seu cadastro foi rejeitado", true});
    add("review-block", "block the company", company, remarkDocs,
        {"bloqueado", {QStringLiteral("em_analise"), QStringLiteral("aprovado")}, "Sua empresa foi bloqueada", true});
    add("review-deactivate", "deactivate the company (inativo true, ativo false)", company, remark,
        {"inativo", {QStringLiteral("ativo")}, "Sua empresa foi desativada", false});
    // Approval clears the four gate states but leaves "inativo" and "ativo" as they are.
    add("review-approve", "approve the company and clear every gate state", company, remark,
        {"aprovado",
         {QStringLiteral("em_analise"), QStringLiteral("rejeitado"), QStringLiteral("bloqueado"), QStringLiteral("dados_incompletos")},
         "Cadastro aprovado! Sua empresa já pode usar a Drovana",
         false});
    t.push_back({QStringLiteral("review-complaint"), QStringLiteral("put a complaint under review (em_analise)"),
                 {QStringLiteral("complaint")}, remark, reviewComplaint});
}

} // namespace sandbox::peers
