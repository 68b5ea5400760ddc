// The chat thread with long chats, as the messages page shows it (no
// network: the documents are in memory):
//   1. opening: a 5000-message chat's documents read into messages, put in
//      the thread and its newest messages painted;
//   2. scrolling back: a page up at a time from the newest message to the
//      first, each step painted; the longest step and the total, for chats of
//      1250, 2500 and 5000 messages (the total should grow with the rows shown);
//   3. a reply: one new message in a snapshot of the whole chat.
// Run: build-bench/bench/message_thread_bench

#include "core/models/chats/message_model.h"
#include "design_system/look/theme.h"
#include "design_system/widgets/desktop/chat/message_thread.h"
#include "platform/firestore/document.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

using core::MessageModel;

namespace {

const QStringList kTexts = {
    QStringLiteral("Bom dia, já estou a caminho do armazém."),
    QStringLiteral("Ok"),
    QStringLiteral("Chego em uns vinte minutos, o trânsito na marginal está parado desde a saída da cidade e não "
                   "tem desvio. Aviso quando estiver na portaria para liberarem a doca."),
    QStringLiteral("Carga conferida, saindo agora. Nota fiscal e canhoto seguem com o motorista."),
};

QList<platform::firestore::Document> documents(int count) {
    QList<platform::firestore::Document> docs;
    docs.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        MessageModel m;
        m.empresa = core::AuthorModel{QStringLiteral("u1"), QStringLiteral("Ana"), QString()};
        m.motorista = core::AuthorModel{QStringLiteral("d1"), QStringLiteral("João"), QString()};
        m.mensagem = kTexts[i % kTexts.size()];
        m.enviadoEm = start.addSecs(qint64(i) * 900); // a few a day: day separators too
        m.mensagemEnviadaPelaEmpresa = i % 3 == 0;
        m.enviado = true;
        m.visualizado = true;
        platform::firestore::Document d;
        d.id = QStringLiteral("msg-%1").arg(i, 5, 10, QLatin1Char('0'));
        d.path = QStringLiteral("chats/c/mensagens/") + d.id;
        d.fields = m.toMap();
        docs.append(d);
    }
    // Delivered in document-name order, which is not the order of the thread.
    std::reverse(docs.begin(), docs.end());
    return docs;
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

struct Window {
    QWidget window;
    design::MessageThread *thread;
    Window() {
        window.resize(900, 700);
        auto *column = new QVBoxLayout(&window);
        thread = new design::MessageThread;
        column->addWidget(thread);
        window.show();
        QCoreApplication::processEvents();
    }
    void paint() {
        thread->view()->viewport()->repaint();
    }
};

void opening() {
    const QList<platform::firestore::Document> docs = documents(5000);
    Window w;
    QElapsedTimer t;
    t.start();
    QList<MessageModel> messages;
    messages.reserve(docs.size());
    for (const auto &d : docs) messages.append(MessageModel::fromDocument(d));
    const double read = ms(t);
    w.thread->setMessages(messages);
    w.paint();
    const double painted = ms(t);
    std::printf("opening a 5000-message chat: newest messages painted after %.1f ms (%.1f ms reading the documents, "
                "%d rows built)\n",
                painted, read, int(w.thread->rows().size()));

    // A reply: the whole chat again with one more message.
    MessageModel reply = messages.first();
    reply.id = QStringLiteral("zz-reply");
    reply.mensagem = QStringLiteral("Nova mensagem");
    reply.enviadoEm = QDateTime::currentDateTime();
    messages.append(reply);
    t.start();
    w.thread->setMessages(messages);
    w.paint();
    std::printf("a reply in a 5000-message chat: shown after %.1f ms\n", ms(t));
}

void scrollingBack(int count) {
    QList<MessageModel> messages;
    for (const auto &d : documents(count)) messages.append(MessageModel::fromDocument(d));
    Window w;
    w.thread->setMessages(messages);
    w.paint();
    QScrollBar *bar = w.thread->view()->verticalScrollBar();
    std::vector<double> steps;
    QElapsedTimer total;
    total.start();
    // A page up at a time, as the user's wheel or Page Up would, until the first message is on screen.
    while (bar->value() > 0 || int(w.thread->rows().size()) < count) {
        QElapsedTimer step;
        step.start();
        bar->setValue(std::max(0, bar->value() - bar->pageStep()));
        QCoreApplication::processEvents();
        w.paint();
        steps.push_back(ms(step));
        if (steps.size() > 100000) break;
    }
    const double all = ms(total);
    const double worst = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    std::printf("scrolling a %d-message chat from the newest message to the first: %zu steps, %.0f ms in all "
                "(%.3f ms a message), longest step %.1f ms, median %.1f ms; first message shown: %s\n",
                count, steps.size(), all, all / count, worst, sorted.empty() ? 0 : sorted[sorted.size() / 2],
                w.thread->firstVisibleRow() == w.thread->rows().first() ? "yes" : "no");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    design::applyTheme(app);
    opening();
    for (const int count : {1250, 2500, 5000}) scrollingBack(count);
    return 0;
}
