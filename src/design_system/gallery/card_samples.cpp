/*
 * Builds filled model records and painted pictures for the gallery; the flags each function takes
 * choose which state of a card the record shows. The private helpers make local date-times without
 * seconds, address models with only city, state and postal code set, and PNG bytes from a painted
 * QImage. portraitPng and pictureBase64 paint their own images, so no picture file is needed.
 */
#include "design_system/gallery/card_samples.h"

#include "design_system/look/fonts.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace design::gallery::samples {
namespace {
// No time zone is given, so the value is in local time, which the formatting functions convert to
// anyway.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

core::AddressModel address(const char *city, const char *uf, const char *cep) {
    core::AddressModel a = core::AddressModel::create();
    a.cidade = QString::fromUtf8(city);
    a.uf = QString::fromUtf8(uf);
    a.cep = QString::fromUtf8(cep);
    return a;
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes straight into bytes, so returning bytes after save hands back the encoded
    // PNG.
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

core::FreightModel freight(bool linked, bool finished) {
    core::FreightModel f = core::FreightModel::create();
    f.id = QStringLiteral("frete-galeria");
    // The linked flag picks one of two whole sets of values, so the two states also differ in
    // protocol, destination, tare, price and view count.
    f.protocolo = linked ? QStringLiteral("2405300917") : QStringLiteral("2406011432");
    f.enderecoPartida = address("Curitiba", "PR", "80010-000");
    f.enderecoDestino = linked ? address("São José dos Campos", "SP", "12210-000")
                               : address("Florianópolis", "SC", "88010-000");
    f.tara = linked ? 1500 : 12000;
    f.precoFrete = linked ? 1234.5 : 18750;
    f.visualizacoes = linked ? 42 : 7;
    f.statusFrete.publicado = {true, at(2024, 5, 30, 9), QString()};
    f.statusFrete.vinculado = {linked, at(2024, 5, 31, 10, 15), QString()};
    // Every stage keeps its timestamp even when its flag is false; finished changes only the
    // finalizado flag and its text.
    f.statusFrete.finalizado = {finished, at(2024, 6, 9, 16), finished ? QStringLiteral("repasse_realizado")
                                                                      : QStringLiteral("aguardando_repasse")};
    return f;
}

core::DriverModel driver() {
    core::DriverModel d = core::DriverModel::create();
    d.id = QStringLiteral("motorista-1");
    d.nome = QStringLiteral("João Pereira da Silva");
    d.cnpj = QStringLiteral("12.345.678/0001-95");
    return d;
}

core::ComplaintModel complaint(bool emAnalise, bool resolvido) {
    core::ComplaintModel c = core::ComplaintModel::create();
    c.id = QStringLiteral("reclamacao-1");
    c.protocoloFrete = QStringLiteral("2405300917");
    // resolvido is tested first, in the same order complaintStatusLabel ranks the states.
    c.motivo = resolvido ? QStringLiteral("Pagamento") : emAnalise ? QStringLiteral("Atraso")
                                                                   : QStringLiteral("Problemas técnicos");
    c.status.novo.situacao = true;
    c.status.emAnalise.situacao = emAnalise;
    c.status.resolvido.situacao = resolvido;
    c.abertoEm = at(2024, 6, 3, 8, 5);
    return c;
}

core::NotificationModel notification(const QString &tipo, const QString &titulo) {
    core::NotificationModel n = core::NotificationModel::create();
    n.id = QStringLiteral("notificacao-") + tipo;
    n.tipo = tipo;
    n.titulo = titulo;
    n.enviadoEm = at(2024, 3, 5, 14, 30);
    return n;
}

core::MessageModel message(bool fromCompany, const QString &text, bool enviado, bool visualizado, const QTime &time) {
    core::MessageModel m;
    // The id keeps only the first twelve characters of the text, so two messages that start the
    // same way get the same id.
    m.id = QStringLiteral("mensagem-") + text.left(12);
    m.mensagem = text;
    m.empresa = {QStringLiteral("11222333000181"), QStringLiteral("Transportes Azul"), QString()};
    m.motorista = {QStringLiteral("motorista-1"), QStringLiteral("João"), QString()};
    m.enviado = enviado;
    m.visualizado = visualizado;
    m.enviadoEm = QDateTime(QDate(2024, 3, 5), time);
    m.mensagemEnviadaPelaEmpresa = fromCompany;
    return m;
}

QByteArray portraitPng(const QColor &background, const QString &initials) {
    // A new QImage holds uninitialised pixels; the fillRect below covers the whole rect before any
    // text is drawn.
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 160, 160);
    fill.setColorAt(0, background.lighter(130));
    fill.setColorAt(1, background);
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::white);
    p.setFont(fonts::font(56, 600));
    p.drawText(image.rect(), Qt::AlignCenter, initials);
    p.end();
    return png(image);
}

QString pictureBase64() {
    QImage image(580, 640, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 640);
    sky.setColorAt(0, QColor(0x9C, 0xC9, 0xF0));
    sky.setColorAt(0.6, QColor(0xE8, 0xF2, 0xFB));
    // Two stops at 0.6 give a hard edge at y = 384, the horizon between the sky colours and the
    // ground colours.
    sky.setColorAt(0.6, QColor(0x7A, 0x8C, 0x5A));
    sky.setColorAt(1, QColor(0x55, 0x66, 0x3C));
    p.fillRect(image.rect(), sky);
    // A truck on the road: the delivery receipt a driver would send.
    p.setBrush(QColor(0x44, 0x44, 0x44));
    p.setPen(Qt::NoPen);
    // The road band runs from y 450 to 510; the wheels, centred at y 465 with radius 28, straddle
    // it below the body and the cab.
    p.drawRect(0, 450, 580, 60);
    p.setBrush(QColor(0x26, 0x3A, 0x96));
    p.drawRoundedRect(90, 300, 300, 160, 10, 10);
    p.setBrush(QColor(0xFF, 0xB2, 0x3F));
    p.drawRoundedRect(395, 350, 110, 110, 14, 14);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    for (int x : {150, 330, 460}) p.drawEllipse(QPointF(x, 465), 28, 28);
    p.end();
    // Base64 output is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(png(image).toBase64());
}

} // namespace design::gallery::samples
