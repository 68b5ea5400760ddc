// The fiscal-document service: the account interface (token, registration of
// a driver as a company with its PKCS#12 certificate) and the document
// manager (CT-e / MDF-e sending in TX2, printable-document link). The real
// service listens on two ports of one host; the sandbox serves each table on
// its own loopback port (Sandbox::startFiscal).
#include "sandbox/fiscal/fiscal_routes.h"

#include "sandbox/fiscal/multipart.h"
#include "sandbox/fiscal/pfx.h"
#include "sandbox/fiscal/tx2.h"
#include "sandbox/server/route.h"
#include "sandbox/server/services.h"
#include "sandbox/store/crypto.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cstdlib>

namespace sandbox {

namespace {

// Three tables: tokens with their expiry, registered companies keyed by CNPJ, and sent documents
// keyed by access key.
void ensureTables(Services &s) {
    s.db().ensureSchema(QStringLiteral("fiscal"),
                        "CREATE TABLE IF NOT EXISTS fiscal_tokens (token TEXT PRIMARY KEY, expires_micros INTEGER NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS fiscal_companies (cnpj TEXT PRIMARY KEY, razaosocial TEXT NOT NULL,"
                        " identificacao TEXT NOT NULL, idcidade TEXT NOT NULL, subject TEXT NOT NULL,"
                        " parts TEXT NOT NULL);"
                        "CREATE TABLE IF NOT EXISTS fiscal_documents (chave TEXT PRIMARY KEY, kind TEXT NOT NULL,"
                        " cnpj TEXT NOT NULL, numero TEXT NOT NULL, situacao TEXT NOT NULL, tx2 TEXT NOT NULL,"
                        " created_micros INTEGER NOT NULL)");
}

// Error body of the account interface: mensagem always, campos only when field errors are given.
Json accountError(const QString &message, const Json &fields = Json::object()) {
    Json out{{"mensagem", message.toStdString()}};
    if (!fields.empty()) out["campos"] = fields;
    return out;
}

// Tokens last one hour, and a sent document's issue time may differ from the clock by five
// minutes; both in microseconds.
constexpr qint64 tokenLifetimeMicros = 3600LL * 1000000;
constexpr qint64 kIssueTimeToleranceMicros = 5LL * 60 * 1000000;

Response token(const Request &req, Services &s) {
    ensureTables(s);
    const auto body = req.json();
    if (!body || !body->is_object()) return Response::json(accountError(QStringLiteral("Corpo inválido.")), 400);
    // A missing or non-string key reads as an empty string, which then fails the checks below.
    auto text = [&](const char *key) {
        const auto it = body->find(key);
        return it != body->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const auto &c = s.credentials();
    // constantTimeEquals keeps the comparison time from depending on how much of the password
    // matches.
    if (text("email") != c.fiscalEmail() || !crypto::constantTimeEquals(text("senha").toUtf8(), c.fiscalPassword().toUtf8()))
        return Response::json(accountError(QStringLiteral("Usuário ou senha inválidos.")), 401);
    // gerar must be the string "1"; a JSON number 1 reads as empty and gets 422.
    if (text("gerar") != QLatin1String("1"))
        return Response::json(accountError(QStringLiteral("Informe gerar=1 para gerar um token.")), 422);
    const QString value = crypto::randomAlnum(40);
    // Each call inserts a new token, and earlier tokens stay valid until they expire.
    const qint64 expires = s.nowMicros() + tokenLifetimeMicros;
    s.db().run("INSERT INTO fiscal_tokens(token, expires_micros) VALUES(?, ?)", {value, expires});
    // The expiry is reported in UTC ISO form, the stored micros divided down to milliseconds, so
    // sub-second precision is dropped.
    const QString expiry = QDateTime::fromMSecsSinceEpoch(expires / 1000, QTimeZone::utc()).toString(Qt::ISODate);
    return Response::json(Json{{"dados", {{"token", value.toStdString()}, {"tokenexpiracao", expiry.toStdString()}}}});
}

// A token is valid only while its expiry is strictly later than now; one expiring at the current
// microsecond is refused.
bool tokenValid(Services &s, const QString &token) {
    if (token.isEmpty()) return false;
    Statement q = s.db().prepare("SELECT expires_micros FROM fiscal_tokens WHERE token = ?");
    q.bind(1, token);
    return q.next() && q.integer(0) > s.nowMicros();
}

Response registerCompany(const Request &req, Services &s) {
    ensureTables(s);
    if (!tokenValid(s, req.queryValue(QStringLiteral("token"))))
        return Response::json(accountError(QStringLiteral("Token inválido ou expirado.")), 401);
    const auto parts = multipart::parse(req.header("content-type"), req.body);
    if (!parts) return Response::json(accountError(QStringLiteral("Envie os dados como multipart/form-data.")), 400);
    QHash<QString, QString> fields;
    QByteArray certificate;
    QStringList order; // kept for inspection: the parts as they came, the file with its name
    for (const auto &p : *parts) {
        // A file part records its name and file name: parts cnpj and certificadobinario from a.pfx
        // record as "cnpj,certificadobinario=a.pfx".
        order << (p.fileName.isEmpty() ? p.name : p.name + u'=' + p.fileName);
        // The certificate part keeps its raw bytes; others are read as UTF-8 text, and for a
        // repeated name the last one wins.
        if (p.name == QLatin1String("certificadobinario")) certificate = p.data;
        else fields.insert(p.name, QString::fromUtf8(p.data));
    }
    Json missing = Json::object();
    // Every missing field is reported at once in campos, each under its own name.
    for (const char *name : {"senhacertificado", "idgrupo", "idcidade", "cnpj", "razaosocial", "identificacao", "descricao"})
        if (fields.value(QString::fromLatin1(name)).isEmpty()) missing[name] = "O campo é obrigatório.";
    if (certificate.isEmpty()) missing["certificadobinario"] = "O campo é obrigatório.";
    if (!missing.empty()) return Response::json(accountError(QStringLiteral("Campos inválidos."), missing), 422);
    const QString cnpj = fields.value(QStringLiteral("cnpj"));
    if (fields.value(QStringLiteral("idgrupo")) != s.credentials().fiscalGroupNumber())
        return Response::json(accountError(QStringLiteral("Grupo não encontrado."), {{"idgrupo", "Grupo inexistente."}}), 422);
    // The CNPJ must be exactly 14 digit characters with no punctuation, so a formatted
    // 12.345.678/0001-90 is refused.
    if (cnpj.size() != 14 || !std::all_of(cnpj.begin(), cnpj.end(), [](QChar ch) { return ch.isDigit(); }))
        return Response::json(accountError(QStringLiteral("CNPJ inválido."), {{"cnpj", cnpj.toStdString()}}), 422);
    if (fields.value(QStringLiteral("identificacao")).size() > 20)
        return Response::json(accountError(QStringLiteral("Campos inválidos."),
                                           {{"identificacao", "Máximo de 20 caracteres."}}), 422);
    QString subject;
    // The password must open the PKCS#12 file; opening it also yields the subject that the CNPJ
    // check below reads.
    if (!pfx::opens(certificate, fields.value(QStringLiteral("senhacertificado")), &subject))
        return Response::json(accountError(QStringLiteral("Não foi possível abrir o certificado com a senha informada.")), 422);
    // An e-CNPJ names its holder as "NAME:CNPJ": the certificate must be the company's own.
    if (pfx::subjectCnpj(subject) != cnpj)
        return Response::json(accountError(QStringLiteral("O CNPJ do certificado difere do CNPJ informado."),
                                           {{"cnpj", cnpj.toStdString()}}), 422);
    // The duplicate check runs after every validation, so a repeated registration with a bad field
    // gets 422, not 409.
    Statement existing = s.db().prepare("SELECT 1 FROM fiscal_companies WHERE cnpj = ?");
    existing.bind(1, cnpj);
    if (existing.next())
        return Response::json(accountError(QStringLiteral("Já existe um registro com esses valores."),
                                           {{"cnpj", cnpj.toStdString()}}), 409);
    // parts stores the recorded part order joined by commas.
    s.db().run("INSERT INTO fiscal_companies(cnpj, razaosocial, identificacao, idcidade, subject, parts)"
               " VALUES(?, ?, ?, ?, ?, ?)",
               {cnpj, fields.value(QStringLiteral("razaosocial")), fields.value(QStringLiteral("identificacao")),
                fields.value(QStringLiteral("idcidade")), subject, order.join(u',')});
    return Response::json(Json{{"mensagem", "Empresa cadastrada com sucesso."},
                               {"dados", {{"cnpj", cnpj.toStdString()}, {"identificacao",
                                           fields.value(QStringLiteral("identificacao")).toStdString()}}}}, 201);
}

void requireBasic(const Request &req, Services &s) {
    // The Authorization header must equal "Basic " plus the configured credentials after trimming
    // surrounding whitespace. Errors on this interface are plain text, EXCEPTION,code,message,
    // rather than JSON.
    const QByteArray expected = "Basic " + s.credentials().fiscalBasicCredentials().toUtf8();
    if (!crypto::constantTimeEquals(req.header("authorization").trimmed(), expected))
        throw HttpError(Response::text("EXCEPTION,EspdManAutenticacao,Usuário ou senha inválidos", 401));
}

// TX2 key names of one document kind: the keys send requires and the ones carrying the emitter
// CNPJ, state, issue time, number, code, model and emission type for the access key, plus the
// success text.
struct Layout {
    const char *kind;      // "cte" / "mdfe"
    const char *model;
    QStringList required;  // keys the document cannot go without
    const char *cnpjKey, *ufKey, *dateKey, *numberKey, *codeKey, *modelKey, *tpEmisKey;
    const char *authorized;
};

const Layout &layoutFor(const QString &kind) {
    static const Layout cte{"cte", "57",
                            {"cUF_5", "CFOP_7", "mod_10", "nCT_12", "dhEmi_13", "tpEmis_15", "cMunIni_27", "cMunFim_30",
                             "CNPJ_95", "CNPJ_112", "CNPJ_199", "vTPrest_228", "qCarga_276", "chave_156"},
                            "CNPJ_95", "cUF_5", "dhEmi_13", "nCT_12", "cCT_6", "mod_10", "tpEmis_15",
                            "Autorizado o uso do CT-e"};
    static const Layout mdfe{"mdfe", "58",
                             {"cUF_5", "mod_8", "nMDF_10", "CMDF_11", "dhEmi_14", "UFIni_18", "UFFim_19", "CNPJ_26",
                              "cMunDescarga_46", "chCTe_49", "cMunCarrega_21", "placa_rodo_6", "tpRod_rodo_34",
                              "tpCar_rodo_35", "CPF_rodo_14", "CNPJ_rodo_173"},
                             "CNPJ_26", "cUF_5", "dhEmi_14", "nMDF_10", "CMDF_11", "mod_8", "tpEmis_15",
                             "Autorizado o uso do MDF-e"};
    // Any kind other than "cte" gets the MDF-e layout; only cte and mdfe are registered as routes.
    return kind == QLatin1String("cte") ? cte : mdfe;
}

Response send(const Request &req, Services &s) {
    ensureTables(s);
    requireBasic(req, s);
    const Layout &layout = layoutFor(req.segments.value(1));
    QHash<QString, QString> form;
    // Form keys are upper-cased, so grupo, Grupo and GRUPO all match.
    for (const auto &[k, v] : req.formFields()) form.insert(k.toUpper(), v);
    if (form.value(QStringLiteral("GRUPO")).isEmpty() || form.value(QStringLiteral("CNPJ")).isEmpty() ||
        form.value(QStringLiteral("ARQUIVO")).isEmpty())
        return Response::text("EXCEPTION,EspdManParametrosInvalidos,Informe GRUPO, CNPJ e ARQUIVO", 400);
    if (form.value(QStringLiteral("GRUPO")) != QLatin1String("drovana2"))
        return Response::text("EXCEPTION,EspdManGrupoNaoEncontrado,Grupo não encontrado", 404);
    const QString cnpj = form.value(QStringLiteral("CNPJ"));
    // Only a CNPJ registered through registerCompany may send.
    Statement company = s.db().prepare("SELECT 1 FROM fiscal_companies WHERE cnpj = ?");
    company.bind(1, cnpj);
    if (!company.next())
        return Response::text("EXCEPTION,EspdManCNPJNaoCadastrado,CNPJ não cadastrado no grupo", 404);

    const tx2::Parsed parsed = tx2::parse(form.value(QStringLiteral("ARQUIVO")));
    const auto f = [&](const char *key) { return parsed.fields.value(QString::fromLatin1(key)); };
    // The access key is built before the checks so a rejection reply can carry it, even when it
    // comes out empty.
    const QString key = tx2::accessKey(f(layout.ufKey), f(layout.dateKey), f(layout.cnpjKey), f(layout.modelKey),
                                       QStringLiteral("1"), f(layout.numberKey), f(layout.tpEmisKey), f(layout.codeKey));
    // Problems are gathered rather than stopping at the first, and returned together in one
    // rejection joined by "; ".
    QStringList problems = parsed.problems;
    for (const QString &k : layout.required)
        if (f(k.toLatin1().constData()).isEmpty()) problems << QStringLiteral("campo %1 não informado").arg(k);
    if (f(layout.modelKey) != QLatin1String(layout.model)) problems << QStringLiteral("modelo diferente de %1").arg(layout.model);
    if (f(layout.cnpjKey) != cnpj) problems << QStringLiteral("CNPJ do emitente difere do CNPJ enviado");
    if (key.isEmpty()) problems << QStringLiteral("não foi possível montar a chave de acesso");
    // The issue time carries its offset and may stand at most 5 minutes from the service's clock.
    qint64 issued = 0;
    const QString dhEmi = f(layout.dateKey);
    if (!dhEmi.isEmpty()) {
        // Length 25 fits the pattern AAAA-MM-DDThh:mm:ss-03:00 exactly, so a Z suffix or
        // fractional seconds is rejected even when it parses.
        if (!parseTimestamp(dhEmi, &issued) || dhEmi.size() != 25)
            problems << QStringLiteral("dhEmi %1 fora do formato AAAA-MM-DDThh:mm:ss-03:00").arg(dhEmi);
        else if (std::llabs(issued - s.nowMicros()) > kIssueTimeToleranceMicros)
            problems << QStringLiteral("Data-Hora de Emissão %1 difere mais de 5 minutos do horário de recebimento").arg(dhEmi);
    }
    if (layout.kind == QLatin1String("cte")) {
        const QString nfe = f("chave_156");
        // chave_156 is also in the layout's required list; when present it must pass
        // tx2::isAccessKey.
        if (!nfe.isEmpty() && !tx2::isAccessKey(nfe))
            problems << QStringLiteral("chave de acesso da NF-e %1 inválida (44 dígitos com dígito verificador)").arg(nfe);
    }
    if (!problems.isEmpty()) {
        // A rejection is a single text line: 1, the key, "Rejeicao:" with the problems, and code
        // 225.
        const QString reply = QStringLiteral("1,%1,Rejeicao: %2,225").arg(key, problems.join(QStringLiteral("; ")));
        return Response::text(reply.toUtf8());
    }
    // A number the emitter already used (a retry after a lost answer) is
    // refused as the authority does: 204 for the same document, 539 for
    // another document under that number, naming the stored key.
    const QString number = QString::number(f(layout.numberKey).toLongLong());
    Statement same = s.db().prepare("SELECT chave, created_micros FROM fiscal_documents WHERE kind = ? AND cnpj = ?"
                                    " AND numero = ?");
    same.bindAll({QString::fromLatin1(layout.kind), cnpj, number});
    if (same.next()) {
        const QString stored = same.text(0);
        const QString authorisedAt = QDateTime::fromMSecsSinceEpoch(same.integer(1) / 1000, QTimeZone::utc()).toString(Qt::ISODate);
        const QString document = QString::fromLatin1(layout.kind) == QLatin1String("cte") ? QStringLiteral("CT-e")
                                                                                           : QStringLiteral("MDF-e");
        const QString tag = document == QLatin1String("CT-e") ? QStringLiteral("chCTe") : QStringLiteral("chMDFe");
        // The same number with the same key answers 204 with the first authorization time; with a
        // different key it answers 539 naming the stored key.
        if (stored == key)
            return Response::text(QStringLiteral("1,%1,Rejeicao: Duplicidade de %2 [dhAut:%3],204")
                                      .arg(key, document, authorisedAt).toUtf8());
        return Response::text(QStringLiteral("1,%1,Rejeicao: Duplicidade de %2 com diferença na Chave de Acesso [%3:%4],539")
                                  .arg(key, document, tag, stored).toUtf8());
    }
    // Every accepted document is stored as autorizado with its raw TX2 text; lookUp upper-cases it
    // to AUTORIZADA.
    s.db().run("INSERT INTO fiscal_documents(chave, kind, cnpj, numero, situacao, tx2, created_micros) VALUES(?, ?, ?, ?, ?, ?, ?)",
               {key, QString::fromLatin1(layout.kind), cnpj, number, QStringLiteral("autorizado"),
                form.value(QStringLiteral("ARQUIVO")), s.nowMicros()});
    // The protocol is 15 random digits and is not stored.
    const QString protocol = crypto::randomDigits(15);
    // A success line is 1, the key, the layout's authorization text, code 100 and the protocol.
    return Response::text(QStringLiteral("1,%1,%2,100,%3").arg(key, QString::fromUtf8(layout.authorized), protocol).toUtf8());
}

// Returns a link, not a document: the URL uses the request's Host header and the pdf route that
// printable serves.
Response print(const Request &req, Services &s) {
    ensureTables(s);
    requireBasic(req, s);
    const QString kind = req.segments.value(1);
    Statement q = s.db().prepare("SELECT 1 FROM fiscal_documents WHERE chave = ? AND cnpj = ? AND kind = ?");
    q.bindAll({req.queryValue(QStringLiteral("ChaveNota")), req.queryValue(QStringLiteral("CNPJ")), kind});
    // A wrong group and an unknown key, CNPJ or kind all get the same 404.
    if (req.queryValue(QStringLiteral("Grupo")) != QLatin1String("drovana2") || !q.next())
        return Response::text("EXCEPTION,EspdManDocumentoNaoEncontrado,Documento não encontrado", 404);
    const QString host = QString::fromUtf8(req.header("host"));
    return Response::text(QStringLiteral("http://%1/ManagerAPIWeb/%2/pdf/%3")
                              .arg(host, kind, req.queryValue(QStringLiteral("ChaveNota")))
                              .toUtf8());
}

// The emitter's documents matching Filtro ("numero=12" or "chave=<44>"), one
// line each with the Campos asked for (chave, situacao, numero).
Response lookUp(const Request &req, Services &s) {
    ensureTables(s);
    requireBasic(req, s);
    const QString kind = req.segments.value(1);
    if (req.queryValue(QStringLiteral("Grupo")) != QLatin1String("drovana2"))
        return Response::text("EXCEPTION,EspdManGrupoNaoEncontrado,Grupo não encontrado", 404);
    // Filtro splits at its first '=': "numero=0012" gives field numero and, after toLongLong
    // below, value 12, matching how send stores numbers.
    const QString filter = req.queryValue(QStringLiteral("Filtro"));
    const qsizetype eq = filter.indexOf(u'=');
    const QString field = filter.left(eq).trimmed().toLower();
    QString value = filter.mid(eq + 1).trimmed();
    // field and value are computed even without '='; such a filter is refused here.
    if (eq < 0 || value.isEmpty() || (field != QLatin1String("numero") && field != QLatin1String("chave")))
        return Response::text("EXCEPTION,EspdManParametrosInvalidos,Filtro deve ser numero=N ou chave=CHAVE", 400);
    if (field == QLatin1String("numero")) value = QString::number(value.toLongLong());
    // Campos picks and orders the output columns; unknown names give empty cells, so
    // Campos=numero,foo gives "12,".
    QStringList columns = req.queryValue(QStringLiteral("Campos")).split(u',', Qt::SkipEmptyParts);
    if (columns.isEmpty()) columns = {QStringLiteral("chave"), QStringLiteral("situacao")};
    // Both queries also filter by kind and CNPJ, so another emitter's documents never match.
    Statement q = s.db().prepare(field == QLatin1String("numero")
                                     ? "SELECT chave, situacao, numero FROM fiscal_documents WHERE kind = ? AND cnpj = ? AND numero = ?"
                                     : "SELECT chave, situacao, numero FROM fiscal_documents WHERE kind = ? AND cnpj = ? AND chave = ?");
    q.bindAll({kind, req.queryValue(QStringLiteral("CNPJ")), value});
    QStringList lines;
    while (q.next()) {
        QStringList out;
        for (const QString &c : columns) {
            const QString name = c.trimmed().toLower();
            if (name == QLatin1String("chave")) out << q.text(0);
            else if (name == QLatin1String("situacao")) out << q.text(1).toUpper().replace(QStringLiteral("AUTORIZADO"), QStringLiteral("AUTORIZADA"));
            else if (name == QLatin1String("numero")) out << q.text(2);
            else out << QString();
        }
        lines << out.join(u',');
    }
    // No match answers 404 rather than an empty body.
    if (lines.isEmpty()) return Response::text("EXCEPTION,EspdManDocumentoNaoEncontrado,Documento não encontrado", 404);
    return Response::text(lines.join(u'\n').toUtf8());
}

// Serves the HTML page behind print's link; it asks no Basic credentials and finds the document by
// key alone, the fourth path segment.
Response printable(const Request &req, Services &s) {
    ensureTables(s);
    const QString key = req.segments.value(3);
    Statement q = s.db().prepare("SELECT kind, numero, cnpj FROM fiscal_documents WHERE chave = ?");
    q.bind(1, key);
    if (!q.next()) return Response::text("Documento não encontrado", 404);
    // The title follows the stored kind, and the stored values and the key are HTML-escaped before
    // going into the page.
    const QString title = q.text(0) == QLatin1String("cte") ? QStringLiteral("DACTE") : QStringLiteral("DAMDFE");
    const QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                                        "<h1>%1 (sandbox)</h1><p>Número %2, emitente %3</p><p>Chave %4</p></body></html>")
                             .arg(title, q.text(1).toHtmlEscaped(), q.text(2).toHtmlEscaped(), key.toHtmlEscaped());
    return Response::text(html.toUtf8(), 200, "text/html; charset=utf-8");
}

} // namespace

// Account routes, both POST; the manager routes below form the other table.
void registerFiscalAccountRoutes(RouteTable &table) {
    table.add({QStringLiteral("fiscal.token"),
               {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("software-house"), QStringLiteral("token")},
               {"POST"}, token, {}});
    table.add({QStringLiteral("fiscal.empresa"), {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("empresa")},
               {"POST"}, registerCompany, {}});
}

void registerFiscalManagerRoutes(RouteTable &table) {
    // Each kind gets the same four routes; handlers read the kind back from segment 1, so one
    // function serves both.
    for (const char *kind : {"cte", "mdfe"}) {
        const QString k = QString::fromLatin1(kind);
        table.add({QStringLiteral("fiscal.%1.envia").arg(k), {QStringLiteral("ManagerAPIWeb"), k, QStringLiteral("envia")},
                   {"POST"}, send, {}});
        table.add({QStringLiteral("fiscal.%1.imprime").arg(k), {QStringLiteral("ManagerAPIWeb"), k, QStringLiteral("imprime")},
                   {"GET"}, print, {}});
        table.add({QStringLiteral("fiscal.%1.consulta").arg(k), {QStringLiteral("ManagerAPIWeb"), k, QStringLiteral("consulta")},
                   {"GET"}, lookUp, {}});
        // The trailing "*" matches the key that printable reads as segment 3.
        table.add({QStringLiteral("fiscal.%1.pdf").arg(k), {QStringLiteral("ManagerAPIWeb"), k, QStringLiteral("pdf"), QStringLiteral("*")},
                   {"GET"}, printable, {}});
    }
}

} // namespace sandbox
