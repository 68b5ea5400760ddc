/*
 * Decides what each of the eight freight progress cards shows from one status snapshot. cardTitle
 * picks a heading text, colour and icon, and cardBody picks the body text and the action entries.
 * Each card reads the flags of the steps before it, so its colour moves from pendingGrey through
 * waitingOrange to doneGreen as earlier steps complete. cardBody also uses caller-supplied flags
 * (whether delivery actions or the rating form are visible, and the number of open complaints) and
 * the current time for the complaint deadline. All dates are formatted in local time.
 */
#include "app/modules/home/submodules/freight/dialogs/progress_card_rules.h"

#include "design_system/formatting/formatting.h"

// This is the timeline order; the dialog creates its cards in this order and treats finished as
// the last one.
QList<StatusType> allStatusTypes() {
    return {StatusType::published,        StatusType::linked,          StatusType::driverConfirmation,
            StatusType::cargoCollected,   StatusType::paymentSuccesful, StatusType::deliveryStarted,
            StatusType::delivered,        StatusType::finished};
}

// names is indexed by the enum's integer value, so its order must follow StatusType's values; the
// result reads, for example, "StatusType.linked".
QString statusTypeText(StatusType type) {
    static const char *names[] = {"published",        "linked",          "driverConfirmation", "cargoCollected",
                                  "paymentSuccesful", "deliveryStarted", "delivered",          "finished"};
    return QStringLiteral("StatusType.") + QString::fromLatin1(names[int(type)]);
}

namespace progress_cards {

namespace {

// Timestamps are converted to local time before formatting, so a stored UTC time shows in the
// machine's time zone.
QDateTime local(const QDateTime &t) { return t.toLocalTime(); }
QString dd(const QDateTime &t) { return local(t).toString(QStringLiteral("dd/MM/yy")); }
QString hm(const QDateTime &t) { return local(t).toString(QStringLiteral("HH:mm")); }

// "Data: 05/03/24 \nHora: 14:07"
QString dateBlankHour(const QDateTime &t) { return QStringLiteral("Data: ") + dd(t) + QStringLiteral(" \nHora: ") + hm(t); }
// "Data: 05/03/24\nHora: 14:07"
QString dateHour(const QDateTime &t) { return QStringLiteral("Data: ") + dd(t) + QStringLiteral("\nHora: ") + hm(t); }
// "Data:  05/03/24\nHora: 14:07"
QString dateWideHour(const QDateTime &t) { return QStringLiteral("Data:  ") + dd(t) + QStringLiteral("\nHora: ") + hm(t); }

// These are compared with a step's observacao to tell a step the driver has reported apart from
// one that is merely untouched.
const QString kDeliveredByDriver = QStringLiteral("carga_entregue_pelo_motorista");
const QString kCollectedByDriver = QStringLiteral("carga_coletada_pelo_motorista");

CardTitle title(const QString &text, QRgb color, design::Glyph icon) { return {text, color, icon}; }

} // namespace

// For example, a freight price of 1000 gives 251.0, the payout shown on the finished card.
double payoutValue(double freightPrice) { return freightPrice * 0.251; }

// Every case returns; the final {} is reached only for a value outside the enum.
CardTitle cardTitle(StatusType type, const core::FreightStatusModel &s, const core::FreightModel &freight) {
    switch (type) {
    case StatusType::published:
        return s.publicado.situacao ? title(QStringLiteral("Frete publicado"), doneGreen, icons::checkCircleOutline)
                                    : title(QStringLiteral("Problemas na publicação"), problemRed, icons::checkCircleOutline);
    case StatusType::linked:
        return s.vinculado.situacao ? title(QStringLiteral("Frete vinculado"), doneGreen, icons::link)
                                    : title(QStringLiteral("Aguardando vinculação"), waitingOrange, icons::link);
    case StatusType::driverConfirmation:
        // Green needs both linked and confirmed. Otherwise the card is orange once linked and grey
        // before that.
        if (s.vinculado.situacao && s.motoristaConfirmado.situacao)
            return title(QStringLiteral("Motorista confirmado"), doneGreen, icons::personAdd);
        return title(QStringLiteral("Aguardando confirmação do motorista"),
                     s.vinculado.situacao ? waitingOrange : pendingGrey, icons::personAdd);
    case StatusType::cargoCollected:
        // The checks run in order: unconfirmed is grey, confirmed but not yet at the warehouse is
        // orange, collected is green, and arrived but not collected is orange.
        if (!s.motoristaConfirmado.situacao)
            return title(QStringLiteral("Aguardando chegada do motorista"), pendingGrey, icons::warehouse);
        if (!s.motoristaChegouAoArmazem.situacao)
            return title(QStringLiteral("Aguardando chegada do motorista"), waitingOrange, icons::warehouse);
        if (s.coletaRealizada.situacao) return title(QStringLiteral("Carga coletada"), doneGreen, icons::warehouse);
        return title(QStringLiteral("Aguardando término da coleta da carga"), waitingOrange, icons::warehouse);
    case StatusType::paymentSuccesful:
        if (s.pagamentoRealizado.situacao) return title(QStringLiteral("Pagamento confirmado"), doneGreen, icons::creditCard);
        // Paid always wins. After collection, an empty Pix QR code on the freight's last
        // transaction means the key is not created yet; otherwise the card awaits payment of the
        // key. Before collection the card is grey.
        if (s.coletaRealizada.situacao && freight.pagamento.lastTransaction.qrCode.isEmpty())
            return title(QStringLiteral("Aguardando criação da chave Pix"), waitingOrange, icons::creditCard);
        if (s.coletaRealizada.situacao)
            return title(QStringLiteral("Aguardando pagamento da chave Pix"), waitingOrange, icons::creditCard);
        return title(QStringLiteral("Aguardando pagamento"), pendingGrey, icons::creditCard);
    case StatusType::deliveryStarted:
        if (s.entregaIniciada.situacao) return title(QStringLiteral("Rota de entrega iniciada"), doneGreen, icons::route);
        return title(QStringLiteral("Aguardando início da rota de entrega"),
                     s.pagamentoRealizado.situacao ? waitingOrange : pendingGrey, icons::route);
    case StatusType::delivered:
        // Before the delivery route starts the card is grey. After that, a driver-reported
        // delivery that is not confirmed waits for confirmation rather than for delivery.
        if (!s.entregaIniciada.situacao)
            return title(QStringLiteral("Aguardando início da rota de entrega"), pendingGrey, icons::homeWork);
        if (s.entregaRealizada.situacao) return title(QStringLiteral("Carga entregue"), doneGreen, icons::homeWork);
        if (s.entregaRealizada.observacao == kDeliveredByDriver)
            return title(QStringLiteral("Aguardando confirmação da entrega"), waitingOrange, icons::homeWork);
        return title(QStringLiteral("Aguardando entrega da carga"), waitingOrange, icons::homeWork);
    case StatusType::finished: {
        const QString &obs = s.finalizado.observacao;
        // Green needs a confirmed delivery and one of the two finish observations;
        // finalizado.situacao itself is not checked for the title.
        if (s.entregaRealizada.situacao && (obs == QLatin1String("aguardando_repasse") || obs == QLatin1String("repasse_realizado")))
            return title(QStringLiteral("Frete finalizado"), doneGreen, icons::checkCircleOutline);
        return title(QStringLiteral("Aguardando finalização do frete"), pendingGrey, icons::checkCircleOutline);
    }
    }
    return {};
}

// Starts from an empty body and adds text and entries per card type; a card whose steps have not
// begun returns no text and no entries.
CardBody cardBody(StatusType type, const core::FreightStatusModel &s, const core::FreightModel &freight,
                  const CardFlags &flags, const QDateTime &now) {
    CardBody body;
    switch (type) {
    case StatusType::published:
        if (s.publicado.situacao) {
            body.text = dateBlankHour(s.publicado.modificadoEm);
            // Deleting the freight is offered only while nobody is linked.
            if (!s.vinculado.situacao) body.entries << Entry::deleteFreight;
        }
        break;
    case StatusType::linked:
        if (s.vinculado.situacao) {
            body.text = dateBlankHour(s.vinculado.modificadoEm);
            body.entries << Entry::driverDetails;
        }
        break;
    case StatusType::driverConfirmation:
        // Notifying the driver is offered only while linked and still unconfirmed.
        if (s.vinculado.situacao && !s.motoristaConfirmado.situacao) body.entries << Entry::notifyDriver;
        else if (s.motoristaConfirmado.situacao)
            // Shown from the link time: the driver has 24 hours from it.
            body.text = dateHour(s.vinculado.modificadoEm.addSecs(24 * 3600));
        break;
    case StatusType::cargoCollected:
        // When the driver has arrived and reported the collection, the card shows the loading
        // deadline from the freight's end date and end hour. It offers confirmPickup and issueCte,
        // and issueMdfe only when pickup and delivery are in different UFs, for example SP to MG.
        if (s.motoristaChegouAoArmazem.situacao && !s.coletaRealizada.situacao &&
            s.coletaRealizada.observacao == kCollectedByDriver) {
            body.text = QStringLiteral("Prazo para coleta:\nData: ") + dd(freight.dataTerminoCarregamento) +
                        QStringLiteral("\nHora: ") + hm(freight.horaTerminoCarregamento);
            body.entries << Entry::confirmPickup << Entry::issueCte;
            if (freight.enderecoPartida.uf != freight.enderecoDestino.uf) body.entries << Entry::issueMdfe;
        } else if (s.motoristaConfirmado.situacao && !s.coletaRealizada.situacao) {
            // Before the driver reports the collection, only the date of the collection step's
            // modificadoEm is shown, without a time.
            body.text = QStringLiteral("Prazo para coleta: ") + dd(s.coletaRealizada.modificadoEm);
        } else if (s.coletaRealizada.situacao) {
            body.text = dateHour(s.coletaRealizada.modificadoEm);
        }
        break;
    case StatusType::paymentSuccesful:
        if (s.pagamentoRealizado.situacao) {
            body.text = QStringLiteral("Status: Pago\n") + dateWideHour(s.pagamentoRealizado.modificadoEm);
            // startDelivery appears only after both payment and collection, and only until the
            // delivery route has started.
            if (s.coletaRealizada.situacao && !s.entregaIniciada.situacao) body.entries << Entry::startDelivery;
        } else if (s.coletaRealizada.situacao) {
            body.text = QStringLiteral("Gere o seu pagamento clicando no botão ao lado!");
            body.entries << Entry::payWithPix;
        }
        break;
    case StatusType::deliveryStarted:
        if (s.entregaIniciada.situacao) body.text = dateWideHour(s.entregaIniciada.modificadoEm);
        break;
    case StatusType::delivered: {
        // viewReceipt is offered whenever delivery actions are visible, whatever the delivery
        // state.
        const bool actions = flags.deliveryActionsVisible;
        if (actions) body.entries << Entry::viewReceipt;
        const auto &delivered = s.entregaRealizada;
        // Open complaints come first: they are why a delivery the driver
        // reported cannot be confirmed yet.
        if (flags.openComplaints > 0) {
            if (actions) body.entries << Entry::viewComplaints;
            // One complaint uses the singular sentence; any higher count uses the plural with the
            // number, for example "O frete possui 2 reclamações abertas".
            body.text = flags.openComplaints == 1
                            ? QStringLiteral("O frete possui uma reclamação aberta e só poderá ser confirmado após a "
                                             "reclamação ser resolvida.")
                            : QStringLiteral("O frete possui ") + QString::number(flags.openComplaints) +
                                  QStringLiteral(" reclamações abertas e só poderá ser confirmado após as reclamações "
                                                 "serem resolvidas.");
        } else if (delivered.observacao == kDeliveredByDriver) {
            if (delivered.situacao) body.text = dateWideHour(delivered.modificadoEm);
        } else if (delivered.situacao) {
            // The automatic finish date is complaintWindowSeconds after the delivery time. With a
            // window of 86400 seconds, a delivery at 10:00 allows createComplaint until 10:00 the
            // next day, because the entry needs now to be before the deadline.
            const QDateTime deadline = delivered.modificadoEm.addSecs(complaintWindowSeconds);
            body.text = dateWideHour(delivered.modificadoEm) +
                        QStringLiteral("\nO frete será finalizado automaticamente em ") + dd(deadline) + QStringLiteral(".");
            if (actions && now < deadline) body.entries << Entry::createComplaint;
        }
        // An open complaint blocks the confirmation, as the body text says.
        if (actions && !delivered.situacao && flags.openComplaints == 0) body.entries << Entry::confirmDelivery;
        break;
    }
    case StatusType::finished:
        // A delivered but unfinished freight shows only the rating form, and only when
        // ratingVisible is set. A finished step, or the repasse_realizado observation, shows the
        // finish time and the payout.
        if (s.entregaRealizada.situacao && !s.finalizado.situacao) {
            if (flags.ratingVisible) body.entries << Entry::ratingForm;
        } else if (s.finalizado.situacao || s.finalizado.observacao == QLatin1String("repasse_realizado")) {
            // The finish date and time both come from finalizado.modificadoEm, and the payout is
            // derived from the freight price through payoutValue.
            body.text = QStringLiteral("Frete finalizado em: ") + dd(s.finalizado.modificadoEm) + QStringLiteral(" às ") +
                        hm(s.finalizado.modificadoEm) + QStringLiteral("\nValor do repasse: ") +
                        design::format::money(payoutValue(freight.precoFrete));
        }
        break;
    }
    return body;
}

} // namespace progress_cards
