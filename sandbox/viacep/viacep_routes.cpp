// ViaCEP: GET /ws/{8 digits}/json/, answered from the shared postal-code tables.
#include "sandbox/server/route.h"
#include "sandbox/viacep/places.h"

namespace sandbox {

namespace {


Response lookup(const Request &req, Services &) {
    const QString cep = req.segments.value(1);
    // The service refuses anything but eight digits with its HTML error page.
    if (!places::isWellFormedCep(cep))
        return Response::text("<h3>Http 400</h3><p>Verifique a sua URL (Bad Request)</p>", 400,
                              "text/html; charset=utf-8");
    const auto address = places::lookup(cep);
    // A well-formed but unknown code answers with status 200 and erro set to the string "true",
    // not a boolean.
    if (!address) return Response::json(Json{{"erro", "true"}});
    const places::City &c = address->city;
    Json out;
    out["cep"] = jsonText(address->cep);
    out["logradouro"] = jsonText(address->logradouro);
    out["complemento"] = jsonText(address->complemento);
    // Always empty, because no table carries this field.
    out["unidade"] = "";
    out["bairro"] = jsonText(address->bairro);
    out["localidade"] = jsonText(c.name);
    out["uf"] = jsonText(c.uf);
    out["estado"] = jsonText(c.state);
    out["regiao"] = jsonText(c.region);
    out["ibge"] = jsonText(c.ibge);
    out["gia"] = jsonText(c.gia);
    out["ddd"] = jsonText(c.ddd);
    out["siafi"] = jsonText(c.siafi);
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
