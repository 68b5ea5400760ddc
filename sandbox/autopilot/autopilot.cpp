/*
 * Runs the simulated peers on a timer. On each tick, lookAround reads the motoristas, fretes,
 * empresas and chats collections and turns each document's state into Chances keyed by action and
 * target. tick remembers when each key was first seen, runs the action through runPeerAction once
 * that key's delay has passed, and forgets keys that stop appearing. Time comes from a monotonic
 * timer started in the constructor, unless setClock replaces it.
 */
#include "sandbox/autopilot/autopilot.h"

#include "sandbox/firestore/document_store.h"
#include "sandbox/payments/payment_orders.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/server/services.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <memory>

namespace sandbox {

using namespace peers;

// Sets all eleven delays to one value. For example, uniform(0) makes every peer act on the first
// tick that sees its chance.
AutopilotDelays AutopilotDelays::uniform(int ms) {
    AutopilotDelays d;
    for (int *v : {&d.interest, &d.confirm, &d.arrive, &d.pickup, &d.storeOrder, &d.pay, &d.deliver, &d.payout, &d.approve,
                   &d.readChat, &d.replyChat})
        *v = ms;
    return d;
}

Autopilot::Autopilot(Services &services, AutopilotDelays delays, int tickMs, QObject *parent)
    : QObject(parent), m_services(services), m_delays(delays) {
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // The elapsed timer is held through a shared_ptr so the std::function stays copyable. Times
    // are counted from construction.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
}

void Autopilot::start() { m_timer.start(); }
void Autopilot::stop() { m_timer.stop(); }

namespace {

// A document id is the last path segment, e.g. "fretes/abc" gives "abc".
QString idOf(const firestore::StoredDocument &d) { return d.path.section(QLatin1Char('/'), -1); }

// step reads status_frete.<name>.situacao as a boolean, and remark reads the matching observacao
// text.
bool step(const Json &fields, const char *name) {
    return boolAt(fields, QStringLiteral("status_frete.") + QLatin1String(name) + QStringLiteral(".situacao"));
}
QString remark(const Json &fields, const char *name) {
    return textAt(fields, QStringLiteral("status_frete.") + QLatin1String(name) + QStringLiteral(".observacao"));
}

const QStringList kReplies = {QStringLiteral("Certo, pode deixar!"),
                              QStringLiteral("Combinado. Qualquer novidade eu aviso por aqui."),
                              QStringLiteral("Entendido, obrigado pelo retorno."),
                              QStringLiteral("Estou a caminho, chego no horário combinado.")};

} // namespace

QList<Autopilot::Chance> Autopilot::lookAround() {
    QList<Chance> out;
    Services &s = m_services;
    // The key joins action and target, e.g. "driver-confirm:abc", so a chance keeps its waiting
    // time across ticks while the document stays in that state.
    const auto add = [&out](const QString &action, const QString &target, Json args, int delay) {
        out.append({action + QLatin1Char(':') + target, action, std::move(args), delay});
    };

    QStringList approved;
    for (const auto &d : firestore::listCollection(s, QString(), QStringLiteral("motoristas")))
        if (boolAt(d.fields, QStringLiteral("status.aprovado.situacao"))) approved.append(idOf(d));

    for (const auto &doc : firestore::listCollection(s, QString(), QStringLiteral("fretes"))) {
        const QString id = idOf(doc);
        const Json &f = doc.fields;
        const Json freight = {{"freight", id.toStdString()}};
        const bool linked = step(f, "vinculado");
        if (step(f, "publicado") && !linked && textListAt(f, QStringLiteral("motoristas_interessados")).isEmpty()
            && !approved.isEmpty()) {
            // The driver is chosen by hashing the freight id. The same freight therefore draws the
            // same driver on every tick while the approved list is unchanged.
            const QString driver = approved.at(int(qHash(id) % uint(approved.size())));
            add(QStringLiteral("driver-interest"), id, {{"driver", driver.toStdString()}, {"freight", id.toStdString()}},
                m_delays.interest);
        }
        // Driver steps need both the linked flag and a responsible driver. The else-if chain
        // offers only the earliest unfinished step.
        if (!linked || textAt(f, QStringLiteral("id_motorista_responsavel")).isEmpty()) continue;
        if (!step(f, "motorista_confirmado")) {
            add(QStringLiteral("driver-confirm"), id, freight, m_delays.confirm);
        } else if (!step(f, "motorista_chegou_ao_armazem")) {
            add(QStringLiteral("driver-arrive"), id, freight, m_delays.arrive);
        } else if (!step(f, "coleta_realizada")) {
            // A pickup the driver has already reported carries this remark and waits for the
            // company, so it is not offered again.
            if (remark(f, "coleta_realizada") != QLatin1String("carga_coletada_pelo_motorista"))
                add(QStringLiteral("driver-report-pickup"), id, freight, m_delays.pickup);
        }
        // Payment and delivery are looked at apart: the company decides when
        // the delivery starts, paid or not.
        if (step(f, "coleta_realizada") && !step(f, "pagamento_realizado")) {
            const QString stored = textAt(f, QStringLiteral("pagamento.last_transaction.id"));
            const auto order = payments::findOrderByFreightId(s, id);
            // A pending order for this freight whose transaction is not yet stored gets stored
            // first. Its key includes the order id, so a newer order starts its own wait. The
            // payment is marked only once a transaction id is stored.
            if (order && order->transactionId != stored && order->status == QLatin1String("pending"))
                add(QStringLiteral("backend-store-order"), id + QLatin1Char(':') + order->id, freight, m_delays.storeOrder);
            else if (!stored.isEmpty())
                add(QStringLiteral("backend-mark-paid"), id, freight, m_delays.pay);
        }
        if (step(f, "entrega_iniciada") && !step(f, "entrega_realizada")
            && remark(f, "entrega_realizada") != QLatin1String("carga_entregue_pelo_motorista"))
            add(QStringLiteral("driver-report-delivery"), id, freight, m_delays.deliver);
        // A payout is offered only while finalizado is false and its remark says the freight
        // awaits the transfer.
        if (!step(f, "finalizado") && remark(f, "finalizado") == QLatin1String("aguardando_repasse"))
            add(QStringLiteral("backend-payout"), id, freight, m_delays.payout);
    }

    for (const auto &c : firestore::listCollection(s, QString(), QStringLiteral("empresas")))
        if (boolAt(c.fields, QStringLiteral("situacao_cadastral.em_analise.situacao")))
            add(QStringLiteral("review-approve"), idOf(c), {{"company", idOf(c).toStdString()}}, m_delays.approve);

    for (const auto &chat : firestore::listCollection(s, QString(), QStringLiteral("chats"))) {
        const QString id = idOf(chat);
        bool unread = false;
        const firestore::StoredDocument *latest = nullptr;
        const auto messages = firestore::listCollection(s, chat.path, QStringLiteral("mensagens"));
        for (const auto &m : messages) {
            const bool fromCompany = boolAt(m.fields, QStringLiteral("mensagem_enviada_pela_empresa"));
            if (fromCompany && !boolAt(m.fields, QStringLiteral("visualizado"))) unread = true;
            if (!latest || m.createMicros > latest->createMicros) latest = &m;
        }
        const Json args = {{"chat", id.toStdString()}};
        // Reading comes first. A reply is offered only when nothing is unread and the newest
        // message is the company's. The key and the chosen reply text both depend on that
        // message's id, so each company message gets at most one reply.
        if (unread) add(QStringLiteral("driver-read-chat"), id, args, m_delays.readChat);
        else if (latest && boolAt(latest->fields, QStringLiteral("mensagem_enviada_pela_empresa"))) {
            Json reply = args;
            reply["text"] = kReplies.at(int(qHash(idOf(*latest)) % uint(kReplies.size()))).toStdString();
            add(QStringLiteral("driver-reply"), id + QLatin1Char(':') + idOf(*latest), reply, m_delays.replyChat);
        }
    }
    return out;
}

void Autopilot::tick() {
    const qint64 now = m_clock();
    QList<Chance> chances;
    try {
        // If the documents cannot be read, the tick ends without touching m_seenAt, so waiting
        // times carry over to the next tick.
        chances = lookAround();
    } catch (const std::exception &e) {
        qWarning().noquote() << "autopilot: cannot read the documents:" << e.what();
        return;
    }
    QSet<QString> present;
    for (const Chance &c : chances) {
        present.insert(c.key);
        auto seen = m_seenAt.find(c.key);
        // The first sighting records the time, and only a zero delay goes on to act at once. For
        // example, with a delay of 4000 first seen at 1000 ms, the action runs on the first tick
        // at or after 5000 ms.
        if (seen == m_seenAt.end()) {
            m_seenAt.insert(c.key, now);
            if (c.delayMs > 0) continue;
            seen = m_seenAt.find(c.key);
        }
        if (now - seen.value() < c.delayMs) continue;
        try {
            const Json result = runPeerAction(m_services, c.action, c.args);
            ++m_actions;
            // After a success the key is forgotten, so if the same chance shows up again it waits
            // a full delay from its next sighting.
            m_seenAt.erase(seen);
            present.remove(c.key);
            if (onActed) onActed(c.action, result);
        } catch (const std::exception &e) {
            // The documents moved on under it (the company acted first, a
            // malformed record): wait a full delay before trying again.
            seen.value() = now;
            qWarning().noquote() << "autopilot:" << c.action << "refused:" << e.what();
            if (onFailed) onFailed(c.action, QString::fromUtf8(e.what()));
        }
    }
    // Keys whose chance did not appear in this look are dropped, so a state that disappears and
    // returns starts its wait over.
    for (auto it = m_seenAt.begin(); it != m_seenAt.end();)
        it = present.contains(it.key()) ? std::next(it) : m_seenAt.erase(it);
}

} // namespace sandbox
