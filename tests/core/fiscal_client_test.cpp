// The fiscal-document service client and the driver registration, against
// the sandbox's stand-in of the service on its two loopback ports.

#include "core/cte/certificate_manager.h"
#include "core/cte/fetch_token.h"
#include "core/cte/fiscal_service.h"
#include "core/cte/fiscal_text.h"
#include "core/cte/rest_client.h"
#include "core/mdfe/rest_mdfe.h"
#include "platform/errors.h"
#include "platform/settings/settings.h"
#include "sandbox/fiscal/pfx.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;
using core::fiscal::FiscalServiceError;
using testing_support::runTask;

namespace {

// The body keeps its keys in declaration order, not sorted, and an empty FetchToken sends blank
// texts with api 1.
TEST(FetchTokenTest, BodyKeysInOrderWithDefaults) {
    EXPECT_EQ(FetchToken{}.toJson().dump(), R"({"email":"","senha":"","gerar":"","api":1})");
    FetchToken full;
    full.email = QStringLiteral("a@b.c");
    full.senha = QStringLiteral("s");
    full.gerar = QStringLiteral("1");
    full.api = 1;
    EXPECT_EQ(full.toJson().dump(), R"({"email":"a@b.c","senha":"s","gerar":"1","api":1})");
}

TEST(FetchTokenTest, ReadingTheReply) {
    using J = nlohmann::ordered_json;
    // Extra keys, in the reply and inside dados, are ignored; only dados.token is read.
    EXPECT_EQ(FetchToken::fromJson(J::parse(R"({"dados":{"token":"abc","tokenexpiracao":"x"},"x":1})")).tokenData().token,
              QStringLiteral("abc"));
    // A payload without a token is not a failure: the token is empty.
    EXPECT_EQ(FetchToken::fromJson(J::parse(R"({"dados":{}})")).tokenData().token, std::nullopt);
    // A default FetchToken that was never parsed also has no token.
    EXPECT_EQ(FetchToken{}.tokenData().token, std::nullopt);
    // Each of these throws DecodeError: not an object, no dados, dados null or not an object, or a
    // token that is not text.
    for (const char *bad : {R"([])", R"({})", R"({"dados":null})", R"({"dados":"t"})", R"({"dados":{"token":5}})"})
        EXPECT_THROW(FetchToken::fromJson(J::parse(bad)), platform::DecodeError) << bad;
}

TEST(FiscalAddressTest, PortsLandAfterTheHost) {
    // The current settings are saved and replaced with empty ones, so no port override applies
    // until one is set below; they are restored at the end.
    const platform::Settings saved = platform::Settings::current();
    platform::Settings s;
    platform::Settings::setCurrent(s);
    const QString base = QStringLiteral("https://fiscal.example.com");
    EXPECT_EQ(fiscal::requestUrl(base, QStringLiteral(":1337/api/v1/empresa")).toString(),
              QStringLiteral("https://fiscal.example.com:1337/api/v1/empresa"));
    // A trailing slash on the base does not double up before the port.
    EXPECT_EQ(fiscal::requestUrl(base + u'/', QStringLiteral(":8081/ManagerAPIWeb/cte/envia")).toString(),
              QStringLiteral("https://fiscal.example.com:8081/ManagerAPIWeb/cte/envia"));
    // A blank base takes the HTTP client's own.
    EXPECT_EQ(fiscal::requestUrl(QStringLiteral("  "), QStringLiteral(":8081/x"), QUrl(QStringLiteral("http://h"))).toString(),
              QStringLiteral("http://h:8081/x"));
    // The sandbox moves the two ports, and only those.
    s.set(QStringLiteral("tecnospeed.accountPort"), QStringLiteral("40001"));
    s.set(QStringLiteral("tecnospeed.managerPort"), QStringLiteral("40002"));
    // The new ports take effect only once the settings are made current again.
    platform::Settings::setCurrent(s);
    EXPECT_EQ(fiscal::requestUrl(base, QStringLiteral(":1337/a")).port(), 40001);
    EXPECT_EQ(fiscal::requestUrl(base, QStringLiteral(":8081/a")).port(), 40002);
    // A port with no override keeps its own value.
    EXPECT_EQ(fiscal::requestUrl(base, QStringLiteral(":9000/a")).port(), 9000);
    platform::Settings::setCurrent(saved);
}

class FiscalServiceTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ASSERT_GT(sandbox().fiscalAccountPort(), 0);
        ASSERT_TRUE(folder.isValid());
    }

    // Writes a self-signed PFX with the given password and subject into the temporary folder and
    // returns its path; a later call with the same name overwrites the file.
    QString writePfx(const QString &password, const QString &name = QStringLiteral("certificado.pfx"),
                     const QString &subject = QStringLiteral("JOAO MOTORISTA:12345678000195")) {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sandbox::pfx::makeSelfSigned(password, subject));
        return path;
    }

    // Requests a token with the sandbox's fiscal credentials; an empty string means the reply had
    // no token.
    QString token() {
        FetchToken request;
        request.email = sandbox().credentials().fiscalEmail();
        request.senha = sandbox().credentials().fiscalPassword();
        request.gerar = QStringLiteral("1");
        request.api = 1;
        return runTask(RestClient().fetchToken(request)).tokenData().token.value_or(QString());
    }

    // Registers a driver with a fresh token and a new certificate, the group number from the
    // sandbox credentials, and a fixed city code and names, returning the service's reply text.
    QString registerDriver(const QString &cnpj, const QString &password = QStringLiteral("senha-pfx")) {
        return runTask(RestClient().fetchDriver(token(), password, writePfx(password), sandbox().credentials().fiscalGroupNumber(),
                                                QStringLiteral("3550308"), cnpj, QStringLiteral("Joao Motorista"),
                                                QStringLiteral("Joao"), QStringLiteral("Joao Motorista")));
    }

    // Needs at least one recorded request.
    sandbox::Json lastRequest() { return sandbox().recordedRequests().back(); }

    // What the stand-in kept of a registration.
    QHash<QString, QString> registered(const QString &cnpj) {
        QHash<QString, QString> out;
        sandbox::Statement q = sandbox().services().db().prepare(
            "SELECT razaosocial, identificacao, idcidade, parts FROM fiscal_companies WHERE cnpj = ?");
        q.bind(1, cnpj);
        if (q.next()) {
            out.insert(QStringLiteral("razaosocial"), q.text(0));
            out.insert(QStringLiteral("identificacao"), q.text(1));
            out.insert(QStringLiteral("idcidade"), q.text(2));
            out.insert(QStringLiteral("parts"), q.text(3));
        }
        return out;
    }

    QTemporaryDir folder;
};

// The unpunctuated CNPJ used as emitter; it matches the subject written into the default
// certificate.
const QString cnpj = QStringLiteral("12345678000195");

// Issued now: the service refuses a time more than 5 minutes from its clock.
QString nowText() { return fiscal::issueTimeText(QDateTime::currentDateTimeUtc()); }

// A CT-e in the service's text format, with the emitter as %1 and the issue time as %2; its state
// field is 35, which the key checks below expect as the key's first two digits.
QString sampleCte(const QString &emitter) {
    return QStringLiteral("Formato=TX2\nincluirCTe\ncUF_5=35\ncCT_6=00000001 \nCFOP_7=5353\nmod_10=57 \nnCT_12=11 \n"
                          "dhEmi_13=%2 \ntpEmis_15=1 \ncMunIni_27=3550308\ncMunFim_30=3550308\n"
                          "CNPJ_95=%1 \nCNPJ_112=11222333000181 \nCNPJ_199=11222333000181 \nvTPrest_228=10.00 \n"
                          "proPred_271=K&=+ \nsalvarCTe\nincluirinfQ\nqCarga_276=5\nsalvarinfQ\nincluirinfNFe\n"
                          "chave_156=41240511222333000181550010000000011000000010 \nsalvarinfNFe\nIncluirRodo\nSalvarRodo")
        .arg(emitter, nowText());
}

TEST_F(FiscalServiceTest, TokenRegistrationSendingAndPrintLink) {
    EXPECT_FALSE(token().isEmpty());
    // The token request goes to the software-house token path.
    EXPECT_TRUE(lastRequest()["path"].get<std::string>().find("/api/v1/software-house/token") != std::string::npos);

    const QString registration = registerDriver(cnpj);
    EXPECT_TRUE(registration.contains(QStringLiteral("sucesso"))) << registration.toStdString();
    // The text parts in their order, then the file under its own name.
    EXPECT_EQ(registered(cnpj).value(QStringLiteral("parts")),
              QStringLiteral("senhacertificado,idgrupo,idcidade,cnpj,razaosocial,identificacao,cte[situacao],"
                             "cte[tipocontrato],mdfe[situacao],mdfe[tipocontrato],descricao,certificadobinario=certificado.pfx"));

    // The reply is comma separated: the second field is the access key and the third the status
    // text.
    const QString reply = runTask(RestClient().sendCte(cnpj, sampleCte(cnpj)));
    const QStringList fields = reply.split(u',');
    ASSERT_GE(fields.size(), 3) << reply.toStdString();
    EXPECT_EQ(fields.at(2), QStringLiteral("Autorizado o uso do CT-e"));
    const QString key = fields.at(1);
    // The 44-character key holds the state code 35, then four characters taken from the issue
    // time, then the emitter's 14 CNPJ digits, and it ends with the check digit over the first 43.
    ASSERT_EQ(key.size(), 44);
    EXPECT_EQ(key.left(2), QStringLiteral("35"));
    EXPECT_EQ(key.mid(2, 4), nowText().mid(2, 2) + nowText().mid(5, 2));
    EXPECT_EQ(key.mid(6, 14), cnpj);
    EXPECT_EQ(fiscal::accessKeyCheckDigit(key.left(43)), key.right(1).toInt());

    const QString link = runTask(RestClient().downloadCteNFe(cnpj, key));
    const sandbox::Json print = lastRequest();
    // The print request carries the group, CNPJ, key and Url=1 in its query; the link it returns
    // is then fetched to confirm it serves a page.
    EXPECT_EQ(print["query"], QStringLiteral("Grupo=drovana2&CNPJ=%1&ChaveNota=%2&Url=1").arg(cnpj, key).toStdString());
    EXPECT_TRUE(link.endsWith(QStringLiteral("/ManagerAPIWeb/cte/pdf/") + key)) << link.toStdString();
    const platform::HttpResponse page = runTask(platform::HttpClient::shared().get(QUrl(link)));
    EXPECT_EQ(page.status, 200);
}

TEST_F(FiscalServiceTest, MdfeSendingAndPrintLink) {
    // Registers the emitter first, as the CT-e test does.
    registerDriver(cnpj);
    // The MDF-e text keeps its leading blanks and a blank line, and its model field is 58, which
    // shows up at offset 20 of the returned key.
    const QString mdfe = QStringLiteral(
        "Formato=tx2\n    incluirenviMDFe\n    cUF_5=35\n    mod_8=58\n    nMDF_10=6\n    CMDF_11=12345679\n"
        "    dhEmi_14=%2\n    tpEmis_15=1\n    UFIni_18=SP\n    UFFim_19=MG\n    CNPJ_26=%1\n"
        "    salvarenviMDFe\n\n    incluirinfMunDescarga\n    cMunDescarga_46=3106200\n    salvarinfMunDescarga\n"
        "    incluirinfCTe\n    chCTe_49=X\n    salvarinfCTe\n    incluirinfMunCarrega\n    cMunCarrega_21=3550308\n"
        "    salvarinfMunCarrega\n    \n    incluirrodo\n    placa_rodo_6=ABC1D23\n    tpRod_rodo_34=01\n    tpCar_rodo_35=02\n    salvarrodo\n    incluircondutor\n"
        "    CPF_rodo_14=52998224725\n    salvarcondutor\n    incluirinfContratante\n    CNPJ_rodo_173=11222333000181\n"
        "    salvarinfContratante").arg(cnpj, nowText());
    // Same reply layout as the CT-e: the key second, the status text third.
    const QStringList fields = runTask(RestMDFE().sendMDFe(cnpj, mdfe)).split(u',');
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields.at(2), QStringLiteral("Autorizado o uso do MDF-e"));
    EXPECT_EQ(fields.at(1).mid(20, 2), QStringLiteral("58"));
    EXPECT_TRUE(runTask(RestMDFE().downloadCteNFe(cnpj, fields.at(1))).contains(QStringLiteral("/mdfe/pdf/")));
}

TEST_F(FiscalServiceTest, FailuresCarryTheServiceReplyOrNone) {
    registerDriver(cnpj);
    // Wrong Basic credentials: the call fails with the service's text.
    platform::Settings s = platform::Settings::current();
    // A wrong credential value replaces the configured one through the settings; the 401 reply
    // keeps its body, whose text starts with EXCEPTION.
    s.set(QStringLiteral("tecnospeed.basicCredentials"), QStringLiteral("d3Xefdh1k0Ptquk="));
    platform::Settings::setCurrent(s);
    try {
        runTask(RestClient().sendCte(cnpj, sampleCte(cnpj)));
        FAIL() << "accepted wrong credentials";
    } catch (const FiscalServiceError &e) {
        EXPECT_TRUE(e.hasReply());
        EXPECT_EQ(e.httpStatus(), 401);
        EXPECT_TRUE(e.replyText().startsWith(QStringLiteral("EXCEPTION")));
    }
    // No Basic credentials at all: the header is left out, not sent empty.
    s.set(QStringLiteral("tecnospeed.basicCredentials"), QString());
    platform::Settings::setCurrent(s);
    EXPECT_THROW(runTask(RestMDFE().downloadCteNFe(cnpj, QStringLiteral("k"))), FiscalServiceError);
    EXPECT_EQ(lastRequest()["headers"].dump().find("authorization"), std::string::npos) << lastRequest()["headers"].dump();

    // A token reply that is not the service's shape, and an error status.
    sandbox().injectFault({QStringLiteral("fiscal.token"), 0, 0, true, 1});
    EXPECT_THROW(token(), platform::PlatformError);
    sandbox().injectFault({QStringLiteral("fiscal.token"), 503, 0, false, 1});
    EXPECT_THROW(token(), FiscalServiceError);

    // Nobody listening: a failure without a reply.
    sandbox().stopFiscal();
    try {
        runTask(RestClient().sendCte(cnpj, sampleCte(cnpj)));
        FAIL() << "no service, yet a reply";
    } catch (const FiscalServiceError &e) {
        EXPECT_FALSE(e.hasReply());
    }
}

// Builds a CertificateManager from callbacks that supply the driver and the picked file; the
// context records each dialog instead of showing it.
class CertificateManagerTest : public FiscalServiceTest {
protected:
    DriverModel driver() {
        DriverModel d = DriverModel::create();
        d.id = QStringLiteral("mot1");
        d.nome = QStringLiteral("Joao Motorista da Silva Santos"); // 30 characters
        // Punctuated CNPJ; the registration is kept under its digits only.
        d.cnpj = QStringLiteral("12.345.678/0001-95");
        d.endereco.cep = QStringLiteral("01001-000");
        return d;
    }
    // The file callback runs here through pickCertificate, so the manager holds the file before
    // any registration.
    CertificateManager manager(const DriverModel &d, std::optional<QString> file) {
        CertificateManager m([d] { return d; }, [file] { return file; });
        m.pickCertificate();
        return m;
    }
    CertificateManager::Context context() {
        // Three callbacks: one counts success dialogs, one collects duplicate texts, one collects
        // refusal texts.
        return {[this] { ++sentDialogs; }, [this](const QString &text) { duplicateDialogs << text; },
                [this](const QString &text) { refusals << text; }};
    }
    int sentDialogs = 0;
    QStringList duplicateDialogs;
    QStringList refusals;
};

TEST_F(CertificateManagerTest, NeedsACurrentDriver) {
    try {
        // A driver from create with no data makes the constructor throw logic_error with this
        // exact text.
        CertificateManager m([] { return DriverModel::create(); }, {});
        FAIL();
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "CurrentDriver is null. Please, call homeController.getDriverData(String id).");
    }
}

TEST_F(CertificateManagerTest, CancellingASecondPickKeepsTheFirstFile) {
    // The first pick answers a path and the second cancels; cancelling leaves the earlier file in
    // place, and before any pick there is none.
    QList<std::optional<QString>> answers = {QStringLiteral("/tmp/a.pfx"), std::nullopt};
    CertificateManager m([this] { return driver(); }, [&answers] { return answers.takeFirst(); });
    EXPECT_EQ(m.certificateFile(), std::nullopt);
    m.pickCertificate();
    m.pickCertificate();
    EXPECT_EQ(m.certificateFile(), QStringLiteral("/tmp/a.pfx"));
}

TEST_F(CertificateManagerTest, RegistersTheDriverThenReportsTheDuplicate) {
    // Identification keeps at most 20 characters: 20 stay as they are, 21 are cut to 20.
    EXPECT_EQ(CertificateManager::identificationFor(QString(20, u'a')), QString(20, u'a'));
    EXPECT_EQ(CertificateManager::identificationFor(QString(21, u'a')), QString(20, u'a'));

    CertificateManager m = manager(driver(), writePfx(QStringLiteral("segredo")));
    m.setPassword(QStringLiteral("segredo"));
    // A first registration returns the reply and opens the success dialog once.
    const std::optional<QString> reply = runTask(m.getDriverDataToApi(context()));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(sentDialogs, 1);
    // Registered under the CNPJ's digits, with the name cut to 20 as identification.
    const QHash<QString, QString> kept = registered(QStringLiteral("12345678000195"));
    EXPECT_EQ(kept.value(QStringLiteral("identificacao")), QStringLiteral("Joao Motorista da Si"));
    EXPECT_EQ(kept.value(QStringLiteral("razaosocial")), QStringLiteral("Joao Motorista da Silva Santos"));
    EXPECT_EQ(kept.value(QStringLiteral("idcidade")), QStringLiteral("3550308"));

    // A second registration of the same CNPJ returns no reply, adds no success dialog, and shows
    // the duplicate text with the CNPJ's digits appended.
    const std::optional<QString> again = runTask(m.getDriverDataToApi(context()));
    EXPECT_EQ(again, std::nullopt);
    EXPECT_EQ(sentDialogs, 1);
    EXPECT_EQ(duplicateDialogs, QStringList{QStringLiteral("Já existe um registro com esses valores. \n campo cnpj: 12345678000195")});
}

TEST_F(CertificateManagerTest, EveryRefusalShowsTheServicesMessage) {
    const struct {
        QString password, subject, shown;
    } cases[] = {
        {QStringLiteral("errada"), QStringLiteral("JOAO MOTORISTA:12345678000195"),
         QStringLiteral("Não foi possível abrir o certificado com a senha informada.")},
        {QStringLiteral("segredo"), QStringLiteral("OUTRA EMPRESA:99888777000166"),
         QStringLiteral("O CNPJ do certificado difere do CNPJ informado. \n campo cnpj: 12345678000195")},
    };
    for (const auto &c : cases) {
        refusals.clear();
        // Each case writes a certificate protected by the right password: the first case opens it
        // with a wrong password, the second with the right one but a subject whose CNPJ differs
        // from the driver's.
        CertificateManager m = manager(driver(), writePfx(QStringLiteral("segredo"), QStringLiteral("c.pfx"), c.subject));
        m.setPassword(c.password);
        EXPECT_EQ(runTask(m.getDriverDataToApi(context())), std::nullopt);
        EXPECT_EQ(refusals, QStringList{c.shown});
    }
    // Neither refusal counts as a success or a duplicate.
    EXPECT_EQ(sentDialogs, 0);
    EXPECT_TRUE(duplicateDialogs.isEmpty());
    // Replies outside the service's shape still show something readable, on one line.
    EXPECT_EQ(CertificateManager::refusalText("Bad\r\nGateway"), QStringLiteral("Bad Gateway"));
    EXPECT_EQ(CertificateManager::refusalText(R"({"erro":{"message":"x"}})"), QStringLiteral("x"));
    EXPECT_EQ(CertificateManager::duplicateText("not json"), std::nullopt);
    EXPECT_EQ(CertificateManager::duplicateText(R"({"mensagem":"Já existe um registro com esses valores."})"),
              QStringLiteral("Já existe um registro com esses valores. \n campo cnpj: "));
}

TEST_F(CertificateManagerTest, FailuresBeforeTheRegistrationReachTheCallerWithTheirText) {
    // With no picked file the call fails with a PlatformError.
    CertificateManager none = manager(driver(), std::nullopt);
    EXPECT_THROW(runTask(none.getDriverDataToApi(context())), platform::PlatformError);

    DriverModel unknownCep = driver();
    // An unknown postal code fails with that code named in the message.
    unknownCep.endereco.cep = QStringLiteral("99999-999");
    CertificateManager unknown = manager(unknownCep, writePfx(QStringLiteral("segredo")));
    CertificateManager known = manager(driver(), writePfx(QStringLiteral("segredo")));
    const auto failure = [this](CertificateManager &m) {
        try {
            runTask(m.getDriverDataToApi(context()));
        } catch (const platform::PlatformError &e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    };
    EXPECT_EQ(failure(unknown), QStringLiteral("O CEP 99999-999 do motorista não foi encontrado."));
    // No answer, and an answer that cannot be read, are not an unknown code.
    for (const bool malformed : {false, true}) {
        // Both a 500 and a 200 with an unreadable body give the retry message, not the
        // unknown-code one.
        sandbox().injectFault({QStringLiteral("viacep"), malformed ? 200 : 500, 0, malformed, 1});
        EXPECT_EQ(failure(known), QStringLiteral("O serviço de CEP não respondeu para o CEP 01001-000 do motorista. Tente novamente."))
            << "malformed: " << malformed;
    }
    // None of the failures opened the success dialog.
    EXPECT_EQ(sentDialogs, 0);
    // After the faulted calls the lookup answers again with the same city code the registrations
    // use.
    EXPECT_EQ(runTask(CertificateManager::cityCodeFor(QStringLiteral("01001-000"), QStringLiteral("de partida"))),
              QStringLiteral("3550308"));
}

TEST_F(CertificateManagerTest, CityCodeOfAPostalCode) {
    EXPECT_EQ(runTask(CertificateManager::getIbgeCodeForCep(QStringLiteral("01001-000"))), QStringLiteral("3550308"));
    sandbox().injectFault({QStringLiteral("viacep"), 500, 0, false, 1});
    // getIbgeCodeForCep does not throw on a service failure: it gives an empty string.
    EXPECT_EQ(runTask(CertificateManager::getIbgeCodeForCep(QStringLiteral("01001-000"))), QString());
}

} // namespace
