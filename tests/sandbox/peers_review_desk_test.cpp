// The review desk writes whole review items the company reader accepts; its
// approval leaves no gate state set. Deliberately malformed documents break
// exactly the reader that should refuse them.

#include "core/models/apps/company_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/freight_model.h"
#include "core/models/apps/notification_model.h"
#include "sandbox/peers/peer_records.h"

#include "peers_fixture.h"

using namespace core;
using namespace peers_tests;

namespace {

using ReviewDeskTest = PeersTest;

// Returns the company's situacaoCadastral as the company reader parses it, so every check also
// proves the document still reads.
CadastralStatusModel reviewOf(PeersTest &t, const QString &company) {
    return CompanyModel::fromDocument(t.read("empresas/" + company)).situacaoCadastral;
}

TEST_F(ReviewDeskTest, EachDecisionWritesItsItemWhole) {
    const Json company = {{"company", s(world.companyId)}};
    // The documents may be given as a comma-separated string, here two names, or as a JSON array,
    // as in review-reject.
    act("review-ask-completion",
        {{"company", s(world.companyId)}, {"remark", "Envie o CNPJ correto"}, {"documents", "cnpj,documento_frente"}});
    // Asking for completion sets dadosIncompletos and clears emAnalise.
    CadastralStatusModel st = reviewOf(*this, world.companyId);
    EXPECT_TRUE(st.dadosIncompletos.situacao);
    EXPECT_FALSE(st.emAnalise.situacao);
    EXPECT_EQ(st.dadosIncompletos.observacao, "Envie o CNPJ correto");
    ASSERT_EQ(st.dadosIncompletos.documentosRejeitados.size(), 2);
    EXPECT_EQ(st.dadosIncompletos.documentosRejeitados[0].nome, "cnpj");
    EXPECT_EQ(st.dadosIncompletos.documentosRejeitados[1].nome, "documento_frente");
    // Each decision records who made it; the CPF has the formatted length of 14.
    EXPECT_EQ(st.dadosIncompletos.modificadoPor.email, "analise@drovana.example");
    EXPECT_EQ(st.dadosIncompletos.modificadoPor.cpf.size(), 14);

    act("review-reject", {{"company", s(world.companyId)}, {"remark", "Dados divergentes"}, {"documents", Json::array({"razao_social"})}});
    act("review-block", company);
    st = reviewOf(*this, world.companyId);
    EXPECT_TRUE(st.rejeitado.situacao);
    EXPECT_EQ(st.rejeitado.documentosRejeitados.size(), 1);
    EXPECT_TRUE(st.bloqueado.situacao);
    EXPECT_FALSE(st.aprovado.situacao);

    act("review-deactivate", company);
    st = reviewOf(*this, world.companyId);
    EXPECT_TRUE(st.inativo.situacao);
    EXPECT_FALSE(st.ativo.situacao);

    // senha is not a document name the desk accepts, so the request is 400; an unknown company is
    // 404.
    EXPECT_EQ(refusal("review-reject", {{"company", s(world.companyId)}, {"documents", "senha"}}), 400);
    EXPECT_EQ(refusal("review-approve", {{"company", "00000000000000"}}), 404);

    int system = 0;
    for (const Document &d : readAll("empresas/" + world.companyId, "notificacoes")) {
        const NotificationModel n = NotificationModel::fromDocument(d);
        // The bool adds 0 or 1, counting only system notifications about this company.
        system += n.tipo == "sistema" && n.idObjetoGeradorNotificacao == world.companyId;
    }
    EXPECT_EQ(system, 1 + 4); // the demo's approval, then the four decisions above
}

TEST_F(ReviewDeskTest, ApprovalLeavesNoGateStateSet) {
    // The company as sign-up leaves it, and again after sending corrected data
    // while earlier decisions still stand.
    for (const QStringList &before : {QStringList{"em_analise"}, QStringList{"em_analise", "rejeitado", "bloqueado", "dados_incompletos"}}) {
        // Sets the listed gate states to true and aprovado to false directly in the store,
        // imitating the company's state before approval.
        QList<std::pair<QString, Json>> changes;
        for (const QString &state : before)
            changes.append({"situacao_cadastral." + state, sandbox::peers::reviewItem(true, services().nowMicros(), "x")});
        changes.append({"situacao_cadastral.aprovado", sandbox::peers::reviewItem(false, services().nowMicros(), "")});
        sandbox::peers::updatePaths(services(), "empresas/" + world.companyId, changes);

        act("review-approve", {{"company", s(world.companyId)}});
        const CadastralStatusModel st = reviewOf(*this, world.companyId);
        EXPECT_TRUE(st.aprovado.situacao);
        // Approval rewrites every gate item whole: each is false, has no rejected documents and
        // names who modified it.
        for (const CadastralStatusItemModel *gate : {&st.emAnalise, &st.rejeitado, &st.bloqueado, &st.dadosIncompletos}) {
            EXPECT_FALSE(gate->situacao);
            EXPECT_TRUE(gate->documentosRejeitados.isEmpty());
            EXPECT_FALSE(gate->modificadoPor.nome.isEmpty());
        }
    }
}

TEST_F(ReviewDeskTest, MalformedDocumentsOnPurpose) {
    const QString driver = "motoristas/" + world.driverIds.at(0);
    // Removing rntrc makes the driver reader throw.
    act("malform", {{"path", s(driver)}, {"field", "rntrc"}});
    EXPECT_FALSE(read(driver).contains("rntrc"));
    EXPECT_ANY_THROW(DriverModel::fromDocument(read(driver)));

    const QString freight = "fretes/" + freightAt("publicado");
    // wrong-type swaps a boolean for a string, so only the freight reader breaks.
    act("malform", {{"path", s(freight)}, {"field", "status_frete.publicado.situacao"}, {"how", "wrong-type"}});
    EXPECT_TRUE(read(freight)["status_frete"]["publicado"]["situacao"].isString());
    EXPECT_ANY_THROW(FreightModel::fromDocument(read(freight)));
    // The other keys are untouched.
    EXPECT_TRUE(read(freight)["status_frete"]["vinculado"]["situacao"].isBool());

    // A field that doesn't exist is 404; an unknown way of malforming is 400.
    EXPECT_EQ(refusal("malform", {{"path", s(freight)}, {"field", "nao_existe"}}), 404);
    EXPECT_EQ(refusal("malform", {{"path", s(freight)}, {"field", "protocolo"}, {"how", "sideways"}}), 400);
}

} // namespace
