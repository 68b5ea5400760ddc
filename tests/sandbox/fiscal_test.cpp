// The fiscal-document stand-in: its two ports, the account interface's
// checks (token, group, certificate and password) and the document manager's
// (credentials, registered emitter, TX2 structure, access key).

#include "sandbox/fiscal/multipart.h"
#include "sandbox/fiscal/pfx.h"
#include "sandbox/fiscal/tx2.h"
#include "sandbox_test_helpers.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace sandbox_tests;

namespace {

// The password given at creation is the only one that opens the archive, and the subject it
// reports carries the given name text. A wrong password, bytes that are no archive, and an archive
// cut to half its size all make opens return false.
TEST(FiscalPfxTest, OpensOnlyWithItsPassword) {
    const QByteArray pfx = sandbox::pfx::makeSelfSigned(QStringLiteral("certo"), QStringLiteral("JOAO:12345678000195"));
    QString subject;
    EXPECT_TRUE(sandbox::pfx::opens(pfx, QStringLiteral("certo"), &subject));
    EXPECT_TRUE(subject.contains(QStringLiteral("JOAO:12345678000195"))) << subject.toStdString();
    EXPECT_FALSE(sandbox::pfx::opens(pfx, QStringLiteral("errado")));
    EXPECT_FALSE(sandbox::pfx::opens("not a pfx", QStringLiteral("certo")));
    EXPECT_FALSE(sandbox::pfx::opens(pfx.left(pfx.size() / 2), QStringLiteral("certo")));
}

TEST(FiscalMultipartTest, PartsInOrderWithFileNames) {
    // The second part's payload holds CRLF and "--" followed by a byte other than the boundary.
    // The parser must end a part only at a full CRLF--XY delimiter, so the expected data keeps
    // those bytes intact.
    const QByteArray body = "--XY\r\nContent-Disposition: form-data; name=\"cte[situacao]\"\r\n\r\n0\r\n"
                            "--XY\r\nContent-Disposition: form-data; name=\"certificadobinario\"; filename=\"a.pfx\"\r\n"
                            "Content-Type: application/x-pkcs12\r\n\r\n\x01\r\n--\x02\r\n--XY--\r\n";
    // The boundary arrives quoted in the header, yet it matches the unquoted XY lines in the body.
    const auto parts = sandbox::multipart::parse("multipart/form-data; boundary=\"XY\"", body);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ(parts->at(0).name, QStringLiteral("cte[situacao]"));
    EXPECT_EQ(parts->at(0).data, "0");
    EXPECT_EQ(parts->at(1).fileName, QStringLiteral("a.pfx"));
    EXPECT_EQ(parts->at(1).data, QByteArray("\x01\r\n--\x02"));
    // A content type with no boundary parameter, or a body that never reaches its closing
    // delimiter, gives no value at all rather than a partial list.
    EXPECT_FALSE(sandbox::multipart::parse("multipart/form-data", body).has_value());
    EXPECT_FALSE(sandbox::multipart::parse("multipart/form-data; boundary=XY", "--XY\r\nno end").has_value());
}

TEST(FiscalTx2Test, StructureAndKey) {
    // Lowercase formato and the mixed-case Incluir/Salvar keywords pass. The value "5 " comes back
    // as "5", so trailing spaces are trimmed from field values.
    const auto ok = sandbox::tx2::parse(QStringLiteral("formato=TX2\nincluirCTe\nnCT_12=5 \nIncluirRodo\nSalvarRodo\nsalvarCTe"));
    EXPECT_TRUE(ok.problems.isEmpty()) << ok.problems.join(u';').toStdString();
    EXPECT_EQ(ok.fields.value(QStringLiteral("nCT_12")), QStringLiteral("5"));
    // Each bad text breaks one rule: no format line, a block opened and never saved, a save with
    // no open block, blocks closed out of nesting order, and a body line without an equals sign.
    // Each must yield at least one problem.
    for (const char *bad : {"incluirCTe\nsalvarCTe", "Formato=TX2\nincluirCTe", "Formato=TX2\nsalvarCTe",
                            "Formato=TX2\nincluirA\nincluirB\nsalvarA\nsalvarB", "Formato=TX2\nsem igual"})
        EXPECT_FALSE(sandbox::tx2::parse(QString::fromLatin1(bad)).problems.isEmpty()) << bad;
    // The expected key is the inputs side by side: 35, year and month 2403 taken from the
    // timestamp, the CNPJ, 57, series 1 padded to 001, number 11 padded to 000000011, 1, the code
    // 00000001, and one closing check digit.
    const QString key = sandbox::tx2::accessKey("35", "2024-03-05T14:07:09-03:00", "11222333000181", "57", "1", "11", "1", "00000001");
    EXPECT_EQ(key, QStringLiteral("35240311222333000181570010000000111000000019"));
    // A date without a day and a four-digit CNPJ make accessKey return an empty string instead of
    // a short key.
    EXPECT_TRUE(sandbox::tx2::accessKey("35", "2024-03", "1122", "57", "1", "11", "1", "1").isEmpty());
}

class FiscalStandInTest : public testing_support::SandboxFixture {
protected:
    // Reads the port from the sandbox at each call, so URLs follow the ports after a stop and
    // restart.
    QUrl account(const QString &path) {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(sandbox().fiscalAccountPort()).arg(path));
    }
    QUrl manager(const QString &path) {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(sandbox().fiscalManagerPort()).arg(path));
    }

    // Logs in with the sandbox's fiscal credentials and returns dados.token. The status is checked
    // with EXPECT, so a failed login still goes on to read the reply.
    QString token() {
        const auto &c = sandbox().credentials();
        const auto r = post(account(QStringLiteral("/api/v1/software-house/token")),
                            {{"email", c.fiscalEmail().toStdString()}, {"senha", c.fiscalPassword().toStdString()},
                             {"gerar", "1"}, {"api", 1}});
        EXPECT_EQ(r.status, 200);
        return QString::fromStdString(r.json()["dados"]["token"].get<std::string>());
    }

    // Each field becomes a plain part, and the certificate is appended last as the file part
    // c.pfx. The token travels in the query string, not in a header.
    platform::HttpResponse registerCompany(const QString &token, QList<QPair<QByteArray, QByteArray>> fields, const QByteArray &pfx) {
        QList<platform::MultipartPart> parts;
        for (const auto &[k, v] : fields) parts.append({k, v, {}, {}});
        parts.append({"certificadobinario", pfx, QStringLiteral("c.pfx"), {}});
        QUrl url = account(QStringLiteral("/api/v1/empresa"));
        url.setQuery(QStringLiteral("token=") + token);
        return runTask(platform::HttpClient::shared().postMultipart(url, parts));
    }
    // Order matters, because tests reach the group id as index 1. The group comes from the sandbox
    // credentials, and cnpj defaults to the digits the test certificates name.
    QList<QPair<QByteArray, QByteArray>> fields(const QByteArray &password, const QByteArray &cnpj = "12345678000195") {
        return {{"senhacertificado", password}, {"idgrupo", sandbox().credentials().fiscalGroupNumber().toUtf8()},
                {"idcidade", "3550308"}, {"cnpj", cnpj}, {"razaosocial", "Joao"}, {"identificacao", "Joao"},
                {"descricao", "Joao"}};
    }
    // Basic authorization from the sandbox's fiscal credentials; without it the manager answers
    // 401.
    platform::HttpHeaders basic() {
        return {{"Authorization", "Basic " + sandbox().credentials().fiscalBasicCredentials().toUtf8()}};
    }
    // ARQUIVO is percent-encoded before it is added, so the TX2 text's line breaks and equals
    // signs stay inside one form value. kind selects the path, either cte or mdfe.
    platform::HttpResponse sendCte(const QString &tx2, const platform::HttpHeaders &headers,
                                   const QString &kind = QStringLiteral("cte")) {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("GRUPO"), QStringLiteral("drovana2"));
        form.addQueryItem(QStringLiteral("CNPJ"), QStringLiteral("12345678000195"));
        form.addQueryItem(QStringLiteral("ARQUIVO"), QString::fromLatin1(QUrl::toPercentEncoding(tx2)));
        return raw("POST", manager(QStringLiteral("/ManagerAPIWeb/%1/envia").arg(kind)), form.toString(QUrl::FullyEncoded).toUtf8(),
                   "application/x-www-form-urlencoded", headers);
    }
};

TEST_F(FiscalStandInTest, EachInterfaceOnItsOwnPort) {
    EXPECT_NE(sandbox().fiscalAccountPort(), sandbox().fiscalManagerPort());
    // Each port serves only its own interface: the token path on the manager port and the print
    // path on the account port both give 404.
    EXPECT_EQ(get(manager(QStringLiteral("/api/v1/software-house/token"))).status, 404);
    EXPECT_EQ(get(account(QStringLiteral("/ManagerAPIWeb/cte/imprime"))).status, 404);
    // The client settings point at the two ports.
    QHash<QString, QString> settings;
    for (const auto &[k, v] : sandbox().clientSettings()) settings.insert(k, v);
    EXPECT_EQ(settings.value(QStringLiteral("tecnospeed.accountPort")).toInt(), sandbox().fiscalAccountPort());
    EXPECT_EQ(settings.value(QStringLiteral("tecnospeed.managerPort")).toInt(), sandbox().fiscalManagerPort());
    // Moved on demand.
    sandbox().stopFiscal();
    // Restarting with zeros still yields a positive account port.
    ASSERT_TRUE(sandbox().startFiscal(0, 0));
    EXPECT_GT(sandbox().fiscalAccountPort(), 0);
}

TEST_F(FiscalStandInTest, AccountInterfaceChecks) {
    // Unknown email and password give 401.
    EXPECT_EQ(post(account(QStringLiteral("/api/v1/software-house/token")),
                   {{"email", "x"}, {"senha", "y"}, {"gerar", "1"}, {"api", 1}}).status, 401);
    const QByteArray pfx = sandbox::pfx::makeSelfSigned(QStringLiteral("certo"), QStringLiteral("JOAO:12345678000195"));
    // An unknown token gives 401.
    EXPECT_EQ(registerCompany(QStringLiteral("nope"), fields("certo"), pfx).status, 401);
    const QString t = token();
    // A wrong certificate password, a group other than the credentials' group, and a CNPJ written
    // with punctuation each give 422.
    const auto wrongPassword = registerCompany(t, fields("errado"), pfx);
    EXPECT_EQ(wrongPassword.status, 422);
    auto badGroup = fields("certo");
    badGroup[1].second = "000000";
    EXPECT_EQ(registerCompany(t, badGroup, pfx).status, 422);
    EXPECT_EQ(registerCompany(t, fields("certo", "12.345.678/0001-95"), pfx).status, 422);
    // A certificate of another company, or naming none, is refused with the service's message.
    for (const char *subject : {"OUTRA EMPRESA:99888777000166", "JOAO", "JOAO:123456780001950"}) {
        const auto other = registerCompany(t, fields("certo"), sandbox::pfx::makeSelfSigned(QStringLiteral("certo"), subject));
        EXPECT_EQ(other.status, 422) << subject;
        EXPECT_EQ(other.json()["mensagem"], "O CNPJ do certificado difere do CNPJ informado.") << subject;
    }
    // The first valid registration gives 201. Repeating it gives 409, and campos names the cnpj
    // value that clashed.
    EXPECT_EQ(registerCompany(t, fields("certo"), pfx).status, 201);
    const auto duplicate = registerCompany(t, fields("certo"), pfx);
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.json()["mensagem"], "Já existe um registro com esses valores.");
    EXPECT_EQ(duplicate.json()["campos"]["cnpj"], "12345678000195");
}

// The issue time as the program writes it: now in Brazil, with its offset.
QString brazilNow(qint64 shiftSeconds = 0) {
    // shiftSeconds moves the moment before the fixed three-hour offset is applied; for example,
    // -360 gives the local time six minutes earlier.
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(shiftSeconds).toOffsetFromUtc(-3 * 3600);
    return now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("-03:00");
}

const QString kNfeKey = QStringLiteral("41240511222333000181550010000000011000000010");

TEST_F(FiscalStandInTest, DocumentManagerChecks) {
    // Each time read once: the texts below are replaced by their exact value.
    const QString now = brazilNow(), early = brazilNow(-6 * 60), tooLate = brazilNow(6 * 60), inTime = brazilNow(-4 * 60);
    // A complete CT-e whose emitter CNPJ is the one registered below, with number 11, plus cargo
    // and cited-NF-e blocks; %1 and %2 take the issue time and the key.
    const QString good = QStringLiteral(
        "Formato=TX2\nincluirCTe\ncUF_5=35\ncCT_6=00000001 \nCFOP_7=5353\nmod_10=57 \nnCT_12=11 \n"
        "dhEmi_13=%1 \ntpEmis_15=1 \ncMunIni_27=1\ncMunFim_30=1\nCNPJ_95=12345678000195 \n"
        "CNPJ_112=1\nCNPJ_199=1\nvTPrest_228=1.00\nsalvarCTe\nincluirinfQ\nqCarga_276=1\nsalvarinfQ\n"
        "incluirinfNFe\nchave_156=%2\nsalvarinfNFe").arg(now, kNfeKey);
    // With no authorization header the reply is 401.
    EXPECT_EQ(sendCte(good, {}).status, 401);
    // Not registered yet.
    EXPECT_EQ(sendCte(good, basic()).status, 404);
    // The certificate subject's name part, J, need not match razaosocial; only the CNPJ after the
    // colon is compared.
    ASSERT_EQ(registerCompany(token(), fields("certo"),
                              sandbox::pfx::makeSelfSigned(QStringLiteral("certo"), QStringLiteral("J:12345678000195"))).status,
              201);

    // Each row changes good by one replacement and names a word the rejection must contain. The
    // rows drop salvarCTe, alter the cited key, move the time outside the window, and cut the
    // offset by keeping the first 19 characters.
    const struct {
        QString from, to, why;
    } refusals[] = {
        {QStringLiteral("salvarCTe\n"), QString(), QStringLiteral("não fechado")},
        {kNfeKey, kNfeKey.left(43) + u'6', QStringLiteral("chave de acesso da NF-e")},
        {kNfeKey, QStringLiteral("4124 051122233300018155001000000001100000001"), QStringLiteral("chave de acesso da NF-e")},
        {now, early, QStringLiteral("5 minutos")},
        {now, tooLate, QStringLiteral("5 minutos")},
        {now, now.left(19), QStringLiteral("formato")},
    };
    for (const auto &r : refusals) {
        const auto rejected = sendCte(QString(good).replace(r.from, r.to), basic());
        // Refusals arrive as status 200 with Rejeicao in the body, not as HTTP errors, so only the
        // body tells them apart.
        EXPECT_EQ(rejected.status, 200);
        EXPECT_TRUE(rejected.body.contains("Rejeicao")) << rejected.body.toStdString();
        EXPECT_TRUE(QString::fromUtf8(rejected.body).contains(r.why)) << rejected.body.toStdString();
    }
    // Within the 5 minutes.
    const auto late = sendCte(QString(good).replace(now, inTime).replace("nCT_12=11", "nCT_12=12"), basic());
    EXPECT_TRUE(late.body.contains("Autorizado")) << late.body.toStdString();

    const auto authorized = sendCte(good, basic());
    // The reply is comma-separated: index 2 holds the status text and index 1 the generated
    // 44-character key, reused below as the document's identity.
    const QStringList reply = QString::fromUtf8(authorized.body).split(u',');
    ASSERT_GE(reply.size(), 4) << authorized.body.toStdString();
    EXPECT_EQ(reply.at(2), QStringLiteral("Autorizado o uso do CT-e"));
    EXPECT_EQ(reply.at(1).size(), 44);
    // The same number again is a duplicate, as the authority answers a retry:
    // 204 for the same document, 539 naming the stored key for another one.
    const QString again = QString::fromUtf8(sendCte(good, basic()).body);
    EXPECT_TRUE(again.startsWith(QStringLiteral("1,%1,Rejeicao: Duplicidade de CT-e").arg(reply.at(1)))) << again.toStdString();
    EXPECT_TRUE(again.endsWith(QStringLiteral(",204"))) << again.toStdString();
    // Only the emission type changes, so the number is the same but the document differs.
    const QString other = QString::fromUtf8(sendCte(QString(good).replace("tpEmis_15=1", "tpEmis_15=7"), basic()).body);
    EXPECT_TRUE(other.contains(QStringLiteral("[chCTe:%1]").arg(reply.at(1))) && other.endsWith(QStringLiteral(",539")))
        << other.toStdString();
    // The emitter's documents are looked up by number or key; another emitter's are not found.
    const auto lookUp = [&](const QString &cnpj, const QString &filter) {
        QUrl url = manager(QStringLiteral("/ManagerAPIWeb/cte/consulta"));
        QUrlQuery query;
        for (const auto &[k, v] : QList<QPair<QString, QString>>{{"Grupo", "drovana2"}, {"CNPJ", cnpj}, {"Filtro", filter},
                                                                 {"Campos", "chave,situacao"}})
            query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(query);
        return get(url, basic());
    };
    // numero=11 and numero=000000011 both find the document, so leading zeros in the number are
    // ignored.
    for (const QString &filter : {QStringLiteral("numero=11"), QStringLiteral("numero=000000011"), QStringLiteral("chave=") + reply.at(1)}) {
        const auto found = lookUp(QStringLiteral("12345678000195"), filter);
        EXPECT_EQ(found.status, 200) << filter.toStdString();
        EXPECT_EQ(QString::fromUtf8(found.body), reply.at(1) + QStringLiteral(",AUTORIZADA")) << filter.toStdString();
    }
    // An unknown number gives 404, and so does the right number under another CNPJ.
    EXPECT_EQ(lookUp(QStringLiteral("12345678000195"), QStringLiteral("numero=99")).status, 404);
    EXPECT_EQ(lookUp(QStringLiteral("99999999000199"), QStringLiteral("numero=11")).status, 404);

    // A manifest must name the vehicle's type and body.
    const QString manifest = QStringLiteral(
        "Formato=tx2\nincluirenviMDFe\ncUF_5=35\nmod_8=58\nnMDF_10=6\nCMDF_11=12345679\ndhEmi_14=%1\ntpEmis_15=1\n"
        "UFIni_18=SP\nUFFim_19=MG\nCNPJ_26=12345678000195\nsalvarenviMDFe\nincluirinfMunDescarga\ncMunDescarga_46=1\n"
        "salvarinfMunDescarga\nincluirinfCTe\nchCTe_49=X\nsalvarinfCTe\nincluirinfMunCarrega\ncMunCarrega_21=1\n"
        "salvarinfMunCarrega\nincluirrodo\nplaca_rodo_6=ABC1D23\ntpRod_rodo_34=01\ntpCar_rodo_35=02\nsalvarrodo\n"
        "incluircondutor\nCPF_rodo_14=1\nsalvarcondutor\nincluirinfContratante\nCNPJ_rodo_173=1\nsalvarinfContratante")
                                 .arg(now);
    EXPECT_TRUE(sendCte(manifest, basic(), QStringLiteral("mdfe")).body.contains("Autorizado"));
    // Removing either field alone is refused with a message naming it; field.left(13) is the name
    // without "=value". The number becomes 7 so the text is not a duplicate of manifest 6.
    for (const QString &field : {QStringLiteral("tpRod_rodo_34=01\n"), QStringLiteral("tpCar_rodo_35=02\n")}) {
        const auto refused = sendCte(QString(manifest).replace(field, QString()).replace("nMDF_10=6", "nMDF_10=7"), basic(),
                                     QStringLiteral("mdfe"));
        EXPECT_TRUE(refused.body.contains("Rejeicao") && refused.body.contains(field.left(13).toUtf8()))
            << refused.body.toStdString();
    }

    QUrl print = manager(QStringLiteral("/ManagerAPIWeb/cte/imprime"));
    // With Url=1 the body ends with the authorized key. The same request under another CNPJ gives
    // 404.
    print.setQuery(QStringLiteral("Grupo=drovana2&CNPJ=12345678000195&ChaveNota=%1&Url=1").arg(reply.at(1)));
    const auto link = get(print, basic());
    EXPECT_EQ(link.status, 200);
    EXPECT_TRUE(link.body.endsWith(reply.at(1).toUtf8()));
    print.setQuery(QStringLiteral("Grupo=drovana2&CNPJ=99999999000199&ChaveNota=%1&Url=1").arg(reply.at(1)));
    EXPECT_EQ(get(print, basic()).status, 404);
}

} // namespace
