// ViaCEP: GET /ws/{8 digits}/json/, answered from the shared postal-code tables.
#include "sandbox/server/route.h"
#include "sandbox/viacep/places.h"

namespace sandbox {

namespace {

std::string s(const QString &t) { return t.toStdString(); }

Response lookup(const Request &req, Services &) {
    const QString cep = req.segments.value(1);
    // The service refuses anything but eight digits with its HTML error page.
    if (!places::isWellFormedCep(cep))
        return Response::text("<h3>Http 400</h3><p>Verifique a sua URL (Bad Request)</p>", 400,
                              "text/html; charset=utf-8");
    const auto address = places::lookup(cep);
    if (!address) return Response::json(Json{{"erro", "true"}});
    const places::City &c = address->city;
    Json out;
    out["cep"] = s(address->cep);
    out["logradouro"] = s(address->logradouro);
    out["complemento"] = s(address->complemento);
    out["unidade"] = "";
    out["bairro"] = s(address->bairro);
    out["localidade"] = s(c.name);
    out["uf"] = s(c.uf);
    out["estado"] = s(c.state);
    out["regiao"] = s(c.region);
    out["ibge"] = s(c.ibge);
    out["gia"] = s(c.gia);
    out["ddd"] = s(c.ddd);
    out["siafi"] = s(c.siafi);
    return Response::json(out);
}

} // namespace

void registerViaCepRoutes(RouteTable &table) {
    table.add({QStringLiteral("viacep.lookup"),
               {QStringLiteral("ws"), QStringLiteral("*"), QStringLiteral("json")},
               {"GET"},
               lookup,
               {}});
}

} // namespace sandbox
