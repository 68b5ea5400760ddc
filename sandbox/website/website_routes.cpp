// The product's web site, as far as the program links to it: the terms of
// use at GET /termos.html, so the sign-up's link opens a page on the
// embedded default.
#include "sandbox/website/website_routes.h"

#include "sandbox/server/route.h"

namespace sandbox {

namespace {

const char kTermsPage[] = R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>Drovana - Termos de Uso</title>
<style>
body { font-family: sans-serif; max-width: 720px; margin: 40px auto; padding: 0 20px; color: #131313; line-height: 1.5; }
h1 { color: #263A96; }
.aviso { background: #FFF8E1; border-left: 4px solid #FFB23F; padding: 12px 16px; }
</style>
</head>
<body>
<h1>Termos de Uso</h1>
<p class="aviso">Esta é a página de demonstração do ambiente local do Drovana. Os termos em vigor
são publicados no site do produto.</p>
<h2>1. Do serviço</h2>
<p>O Drovana aproxima empresas embarcadoras e motoristas de caminhão para a contratação de fretes.</p>
<h2>2. Do cadastro</h2>
<p>A empresa informa dados verdadeiros e atualizados; o cadastro passa por análise antes do uso da plataforma.</p>
<h2>3. Dos dados</h2>
<p>Os dados informados são tratados conforme a Política de Privacidade e a Lei Geral de Proteção de Dados.</p>
</body>
</html>
)";

Response terms(const Request &, Services &) {
    return Response::text(QByteArray(kTermsPage), 200, "text/html; charset=utf-8");
}

} // namespace

namespace website {

QString supportPhone() { return QStringLiteral("5511900000000"); }

} // namespace website

void registerWebsiteRoutes(RouteTable &table) {
    table.add({QStringLiteral("website.terms"), {QStringLiteral("termos.html")}, {"GET"}, terms, {}});
}

} // namespace sandbox
