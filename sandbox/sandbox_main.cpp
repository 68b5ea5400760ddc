// drovana-sandbox: the local stand-in of every outside service.
#include "sandbox/autopilot/autopilot.h"
#include "sandbox/demo/demo_world.h"
#include "sandbox/peers/peer_actions.h"
#include "sandbox/peers/peer_documents.h"
#include "sandbox/sandbox.h"
#include "sandbox/server/request_log.h"
#include "sandbox/server/services.h"
#include "sandbox/store/database.h"
#include "sandbox/website/website_routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>
#include <cstdio>

namespace {

// The usage text printed by --help, used as the parser's description and printed when no command
// is given; its one placeholder, %1, takes the default data folder.
const char *kHelp = R"(Usage: drovana-sandbox <command> [options]

Commands:
  serve [--port N] [--autopilot [--autopilot-delay MS]]
                                   serve on 127.0.0.1 (port 0 or none: a free one) and
                                   print "port N" once listening, then "listen port N"
                                   (Firestore's gRPC service: Listen and the document
                                   methods) and the fiscal service's two ports; the folder
                                   keeps those three for N, so serving it on N again takes
                                   the same ones; --autopilot lets the drivers, the back
                                   end and the review desk act on their own, each after
                                   its delay (MS: one delay for all)
  seed-demo                        create the demo world (company, login, warehouses,
                                   drivers, freights in every stage, chat, complaint);
                                   prints the generated password once and keeps it in
                                   demo-login.txt in the data folder (owner-only)
  peers                            list the peer actions below with their arguments
  <peer action> [KEY=VALUE ...]    play the drivers' application, the back end or the
                                   review desk, e.g. driver-report-pickup freight=ID;
                                   VALUE @FILE passes a file's bytes as Base64 (photo=@c.png);
                                   a list is a,b,c
  reset                            empty accounts, documents, e-mails, requests and faults
  seed FILE                        add the accounts and documents of a JSON file:
                                   {"accounts":[{"email","password"}],
                                    "documents":[{"path":"c/d","data":{...}} | {"path":"c/d","fields":{...}}]}
  requests                         print the recorded requests (secrets masked) as JSON
  emails                           print the e-mails the sandbox "sent" as JSON
  fault ROUTE --status N [--delay MS] [--malformed] [--lost] [--times N]
                                   make a route fail; --lost lets the route do its work
                                   and loses the answer (a gateway's page of --status, or
                                   none before --delay); ROUTE is a route name (firestore,
                                   firestore.commit, identitytoolkit.signInWithPassword,
                                   securetoken.token, ...) or a path prefix starting with /;
                                   firestore.listen refuses the Listen targets added,
                                   as the service refuses a target (--status only)
  clear-faults [ROUTE]             remove one fault, or all
  disable-account EMAIL            refuse the account's sign-in and tokens
  enable-account EMAIL
  token-lifetime SECS              lifetime of the ID tokens issued from now on
  email-privacy on|off             e-mail enumeration protection (default off): on, a
                                   wrong password and an unknown e-mail both give
                                   INVALID_LOGIN_CREDENTIALS and a reset to an unknown
                                   e-mail answers 200
  request-log [--rows N] [--days D]
                                   print, or set, how much the request log keeps: the
                                   newest N requests and none older than D days
                                   (0: no bound of that kind; default 10000 and 7)
  settings [--port N]              print the program settings that point at the sandbox
                                   serving this folder (or at port N, with the ports the
                                   folder keeps for N), secrets included: for local use
                                   only

Every command takes --data DIR and works on that folder directly, so it acts
on a sandbox serving that folder from another process as well as on a
stopped one. The running sandbox reads faults, accounts and the token
lifetime from the folder on every request. Without --data: the program's own
sandbox folder (DROVANA_SANDBOX_DATA_DIR when set), here
  %1
)";

// Fills %1 with the folder used when --data is absent, so the help shows the actual path.
QString helpText() { return QString::fromUtf8(kHelp).arg(sandbox::Sandbox::defaultDataDir()); }

// Writes the message to stderr after the program name and returns 1, so a command can end with
// return fail(...) and the process exits with status 1.
int fail(const QString &message) {
    std::fprintf(stderr, "drovana-sandbox: %s\n", qPrintable(message));
    return 1;
}

// Pretty-prints with a two-space indent and a newline on stdout.
void print(const sandbox::Json &j) { std::printf("%s\n", j.dump(2).c_str()); }

// Builds the demo world through the folder's services, then writes its login into the data folder;
// returns 0 as the exit status.
int seedDemo(sandbox::Sandbox &box) {
    const sandbox::demo::DemoWorld world = sandbox::demo::seedDemoWorld(box.services());
    const QString file = sandbox::demo::writeLoginFile(box.dataDir(), world);
    // The only time the password is shown; the file keeps it for later.
    std::printf("demo account\n  e-mail: %s\n  password: %s\n  saved in %s (readable only by you)\n",
                qPrintable(world.email), qPrintable(world.password), qPrintable(file));
    return 0;
}

// Prints two lines per action: the name padded to 24 columns with required arguments as KEY=...
// and optional ones as [KEY=...], then the summary aligned under the arguments.
void listPeerActions() {
    for (const auto &a : sandbox::peers::peerActions()) {
        QStringList args;
        for (const QString &r : a.required) args.append(r + QStringLiteral("=..."));
        for (const QString &o : a.optional) args.append(QLatin1Char('[') + o + QStringLiteral("=...]"));
        std::printf("  %-24s %s\n  %-24s   %s\n", qPrintable(a.name), qPrintable(args.join(QLatin1Char(' '))), "",
                    qPrintable(a.summary));
    }
}

// KEY=VALUE pairs as the action's JSON arguments.
// A sandbox serving the folder (the program's embedded one, or serve) is
// sent the write over HTTP, so its live listeners see it as it happens; a
// write straight into the folder would reach them only on their next read.
// Empty when nobody serves the folder.
std::optional<int> sendToRunningServer(sandbox::Sandbox &box, const QString &path, const sandbox::Json &body) {
    const auto running = box.runningServer();
    // No serving process: the caller goes on to work on the folder itself.
    if (!running) return std::nullopt;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/__sandbox/").arg(running->port) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The admin route is authenticated with the folder's admin key in the X-Sandbox-Admin header.
    request.setRawHeader("X-Sandbox-Admin", box.credentials().adminKey().toUtf8());
    // After 60 s without progress the transfer is aborted and ends as status 0 below, rather than
    // hanging the command.
    request.setTransferTimeout(60000);
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
    // A local event loop waits for finished, so this call blocks until the answer arrives or the
    // timeout ends it.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    // Status 0 means no HTTP answer at all, such as a refused connection or a timeout. The result
    // is still a value, 1, so the caller does not also write into the folder: once a server is
    // found, a failed send ends the command.
    if (status == 0) return fail(QStringLiteral("the sandbox serving this folder did not answer: ") + reply->errorString());
    const auto j = sandbox::parseJson(answer);
    if (status >= 400) {
        // An error body of the form {"error":{"message":...}} gives the message shown; without one
        // the raw body is shown. Example: a 404 with {"error":{"message":"no freight"}} prints
        // drovana-sandbox: no freight.
        const std::string message = j && j->contains("error") ? (*j)["error"].value("message", std::string()) : std::string();
        return fail(message.empty() ? QString::fromUtf8(answer) : QString::fromStdString(message));
    }
    // A success answer is printed only when it is JSON and not empty; an empty object prints
    // nothing.
    if (j && !j->empty()) print(*j);
    return 0;
}

// Turns the KEY=VALUE pairs into a JSON object of strings and runs the action, through a serving
// process when there is one and otherwise directly on the folder's services.
int runPeer(sandbox::Sandbox &box, const QString &name, const QStringList &pairs) {
    sandbox::Json args = sandbox::Json::object();
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // The first '=' splits key from value, so note=a=b gives key note and value a=b; -1 (no
        // '=') or 0 (empty key) is refused. A repeated key keeps its last value.
        if (eq <= 0) return fail(QStringLiteral("expected KEY=VALUE, got ") + pair);
        QString value = pair.mid(eq + 1);
        // A value starting with @ names a file whose bytes are sent as Base64 text; Base64 is
        // ASCII, so the Latin-1 conversion keeps it unchanged. A list such as a,b,c stays one
        // string here.
        if (value.startsWith(QLatin1Char('@'))) {
            QFile f(value.mid(1));
            if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + value.mid(1));
            value = QString::fromLatin1(f.readAll().toBase64());
        }
        args[pair.left(eq).toStdString()] = value.toStdString();
    }
    // Posted to /__sandbox/peers/<name>; whatever that send gives, success or failure, ends the
    // command.
    if (const auto sent = sendToRunningServer(box, QStringLiteral("peers/") + name, args)) return *sent;
    try {
        // In-process run: a PeerError shows its message and an HttpError shows the body of the
        // answer it carries.
        print(sandbox::peers::runPeerAction(box.services(), name, args));
    } catch (const sandbox::peers::PeerError &e) {
        return fail(QString::fromUtf8(e.what()));
    } catch (const sandbox::HttpError &e) {
        return fail(QString::fromUtf8(e.response.body));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // The application object has to exist before the parser processes the arguments and before any
    // event loop runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drovana-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(helpText());
    parser.addHelpOption();
    // --data defaults to the program's own sandbox folder, so parser.value always yields a folder.
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"),
                                     sandbox::Sandbox::defaultDataDir());
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port for serve (0: free)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    // Fault option defaults mean "not given": status 0 lets the handler answer, delay 0 adds none,
    // and times -1 keeps the fault until cleared.
    const QCommandLineOption statusOpt(QStringLiteral("status"), QStringLiteral("Fault status."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption delayOpt(QStringLiteral("delay"), QStringLiteral("Fault delay, ms."), QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption timesOpt(QStringLiteral("times"), QStringLiteral("Requests the fault hits (-1: until cleared)."),
                                      QStringLiteral("N"), QStringLiteral("-1"));
    const QCommandLineOption malformedOpt(QStringLiteral("malformed"), QStringLiteral("Answer with a broken JSON body."));
    const QCommandLineOption lostOpt(QStringLiteral("lost"), QStringLiteral("Run the route, then lose its answer."));
    const QCommandLineOption autopilotOpt(QStringLiteral("autopilot"), QStringLiteral("Let the peers act on their own (serve)."));
    // --autopilot-delay, --rows and --days have no default and are read only when isSet reports
    // them.
    const QCommandLineOption autopilotDelayOpt(QStringLiteral("autopilot-delay"),
                                               QStringLiteral("One delay, ms, for every autopilot step."), QStringLiteral("MS"));
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("Requests the log keeps."), QStringLiteral("N"));
    const QCommandLineOption daysOpt(QStringLiteral("days"), QStringLiteral("Days the log keeps."), QStringLiteral("D"));
    parser.addOptions({dataOpt, portOpt, statusOpt, delayOpt, timesOpt, malformedOpt, lostOpt, autopilotOpt, autopilotDelayOpt,
                       rowsOpt, daysOpt});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve, reset, seed, requests, emails, fault, ..."));
    // QCommandLineParser::process handles --help itself and ends the program on an unknown option
    // or a missing option value.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // Without a command the usage goes to stdout and the exit status is 2, apart from the 1 that
    // failing commands return.
    if (args.isEmpty()) {
        std::fputs(qPrintable(helpText()), stdout);
        return 2;
    }
    const QString command = args.first();
    const QString dataDir = parser.value(dataOpt);

    // A single Sandbox serves every command: serve starts it on the folder, and every other
    // command opens the folder inside the try block.
    sandbox::Sandbox box;
    if (command == QLatin1String("serve")) {
        bool ok = false;
        // Port 0 asks for a free port; toUInt refuses negatives and text, and the range check
        // keeps the value within 16 bits before the cast.
        const uint port = parser.value(portOpt).toUInt(&ok);
        if (!ok || port > 65535) return fail(QStringLiteral("bad port"));
        QString error;
        if (!box.start(dataDir, quint16(port), &error)) return fail(error);
        // The ports are read back after start, because with port 0 they are only known once
        // listening.
        std::printf("port %u\n", unsigned(box.port()));
        std::printf("listen port %u\n", unsigned(box.listenPort()));
        std::printf("fiscal ports %u (account) %u (documents)\n", unsigned(box.fiscalAccountPort()),
                    unsigned(box.fiscalManagerPort()));
        std::printf("serving %s from %s\n", qPrintable(box.baseUrl().toString()), qPrintable(box.dataDir()));
        std::printf("terms of use %s/termos.html; `drovana-sandbox settings --data %s` prints the program's settings\n",
                    qPrintable(box.baseUrl().toString()), qPrintable(box.dataDir()));
        // The autopilot lives until main returns, that is, for as long as the event loop runs.
        std::unique_ptr<sandbox::Autopilot> autopilot;
        if (parser.isSet(autopilotOpt)) {
            sandbox::AutopilotDelays delays;
            // Without --autopilot-delay the per-step defaults of AutopilotDelays apply;
            // --autopilot-delay 500 makes every step wait 500 ms.
            if (parser.isSet(autopilotDelayOpt)) {
                const int ms = parser.value(autopilotDelayOpt).toInt(&ok);
                if (!ok || ms < 0) return fail(QStringLiteral("bad --autopilot-delay"));
                delays = sandbox::AutopilotDelays::uniform(ms);
            }
            autopilot = std::make_unique<sandbox::Autopilot>(box.services(), delays);
            // Each action is printed with its JSON result and flushed at once, so a reader of a
            // piped stdout sees it as it happens.
            autopilot->onActed = [](const QString &action, const sandbox::Json &result) {
                std::printf("autopilot: %s %s\n", qPrintable(action), result.dump().c_str());
                std::fflush(stdout);
            };
            autopilot->start();
            std::printf("autopilot on\n");
        }
        // Stdout to a pipe is block-buffered; flushing makes the port lines visible before the
        // event loop takes over.
        std::fflush(stdout);
        // Serving runs in the event loop until the application quits, and its exit code becomes
        // the program's.
        return app.exec();
    }

    // Any std::exception from opening the folder or running a command becomes a message and exit
    // status 1.
    try {
        box.open(dataDir);
        if (command == QLatin1String("reset")) {
            // Like peer actions, reset and seed go to a serving process when there is one, so its
            // live listeners see them; only otherwise is the folder changed in this process.
            if (const auto sent = sendToRunningServer(box, QStringLiteral("reset"), sandbox::Json::object())) return *sent;
            box.reset();
        } else if (command == QLatin1String("seed")) {
            if (args.size() < 2) return fail(QStringLiteral("seed needs a FILE"));
            QFile f(args.at(1));
            if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + args.at(1));
            const QByteArray text = f.readAll();
            const auto j = sandbox::parseJson(text);
            // The file is checked before anything is sent or written, so a bad file changes
            // nothing.
            if (!j) return fail(args.at(1) + QStringLiteral(" is not JSON (or nests too deep)"));
            if (const auto sent = sendToRunningServer(box, QStringLiteral("seed"), *j)) return *sent;
            box.seed(*j);
        } else if (command == QLatin1String("requests")) {
            // requests and emails read the folder directly, whether or not a server is running.
            print(box.recordedRequests());
        } else if (command == QLatin1String("emails")) {
            print(box.sentEmails());
        } else if (command == QLatin1String("fault")) {
            if (args.size() < 2) return fail(QStringLiteral("fault needs a ROUTE"));
            // Example: fault firestore.commit --status 503 --times 2 stores status 503, delay 0,
            // remaining 2. QString::toInt gives 0 for text that is not a number, so a bad --status
            // counts as not given.
            sandbox::Fault f;
            f.route = args.at(1);
            f.status = parser.value(statusOpt).toInt();
            f.delayMs = parser.value(delayOpt).toInt();
            f.malformed = parser.isSet(malformedOpt);
            f.lost = parser.isSet(lostOpt);
            f.remaining = parser.value(timesOpt).toInt();
            // A fault must do something: a status, a positive delay or a broken body; --lost alone
            // is refused.
            if (f.status == 0 && f.delayMs <= 0 && !f.malformed) return fail(QStringLiteral("fault needs --status, --delay or --malformed"));
            // A Listen target is refused or not: there is no answer to delay or break.
            if (f.route.startsWith(QLatin1String("firestore.listen")) &&
                (f.status == 0 || f.delayMs > 0 || f.malformed || f.lost))
                return fail(QStringLiteral("firestore.listen takes --status only (the target is refused with it)"));
            // The status must be 0 or within 100..599, and the delay must not be negative.
            if (f.status < 0 || f.status > 599 || (f.status > 0 && f.status < 100) || f.delayMs < 0)
                return fail(QStringLiteral("bad --status or --delay"));
            // The fault is stored in the folder, where a serving process reads it on its next
            // request.
            box.injectFault(f);
        } else if (command == QLatin1String("clear-faults")) {
            // Without a route the empty string is passed, which clears every fault.
            box.clearFaults(args.size() > 1 ? args.at(1) : QString());
        } else if (command == QLatin1String("disable-account") || command == QLatin1String("enable-account")) {
            if (args.size() < 2) return fail(command + QStringLiteral(" needs an EMAIL"));
            // Both calls return false when no account has that e-mail.
            const bool done = command == QLatin1String("disable-account") ? box.disableAccount(args.at(1))
                                                                          : box.enableAccount(args.at(1));
            if (!done) return fail(QStringLiteral("no account has the e-mail ") + args.at(1));
        } else if (command == QLatin1String("token-lifetime")) {
            bool ok = false;
            // A missing or non-numeric argument leaves ok false, and zero or a negative is
            // refused; token-lifetime 3600 makes tokens issued from now on last an hour.
            const int secs = args.size() > 1 ? args.at(1).toInt(&ok) : 0;
            if (!ok || secs <= 0) return fail(QStringLiteral("token-lifetime needs a positive number of seconds"));
            box.setTokenLifetime(secs);
        } else if (command == QLatin1String("seed-demo")) {
            return seedDemo(box);
        } else if (command == QLatin1String("peers")) {
            listPeerActions();
        } else if (sandbox::peers::findPeerAction(command)) {
            return runPeer(box, command, args.mid(1));
        } else if (command == QLatin1String("email-privacy")) {
            // args.value(1) is empty when the argument is missing, so that case fails like any
            // other word.
            const QString value = args.value(1);
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return fail(QStringLiteral("email-privacy needs on or off"));
            box.setEmailPrivacy(value == QLatin1String("on"));
        } else if (command == QLatin1String("request-log")) {
            // Starting from the stored limits means giving only --rows keeps the stored day bound.
            sandbox::request_log::Limits limits = sandbox::request_log::limits(box.services().db());
            bool ok = true;
            if (parser.isSet(rowsOpt)) limits.maxRows = parser.value(rowsOpt).toLongLong(&ok);
            // The ok && keeps a failed --rows parse from being overwritten by a successful --days
            // parse.
            if (ok && parser.isSet(daysOpt)) limits.maxDays = parser.value(daysOpt).toInt(&ok);
            if (!ok || limits.maxRows < 0 || limits.maxDays < 0) return fail(QStringLiteral("bad --rows or --days"));
            // The limits are written only when an option was given; with neither, the command just
            // prints them.
            if (parser.isSet(rowsOpt) || parser.isSet(daysOpt)) sandbox::request_log::setLimits(box.services().db(), limits);
            std::printf("rows %lld\ndays %d\nkept now %lld\n", static_cast<long long>(limits.maxRows), limits.maxDays,
                        static_cast<long long>(sandbox::request_log::count(box.services().db())));
        } else if (command == QLatin1String("settings")) {
            sandbox::Sandbox::Ports ports;
            if (parser.isSet(portOpt)) {
                bool ok = false;
                const uint port = parser.value(portOpt).toUInt(&ok);
                // Settings need a concrete port, so 0 is refused here, unlike serve.
                if (!ok || port == 0 || port > 65535) return fail(QStringLiteral("bad port"));
                ports.port = quint16(port);
                // The other ports are known for the server the folder names,
                // or kept by the folder for that port.
                if (const auto running = box.runningServer(); running && running->port == ports.port) ports = *running;
                else if (const auto kept = box.keptPorts(ports.port)) ports = *kept;
            } else if (const auto running = box.runningServer()) {
                ports = *running;
            } else {
                return fail(QStringLiteral("no sandbox is serving ") + box.dataDir() +
                            QStringLiteral(" (start one with serve, or give --port N)"));
            }
            // describe(ports) is called before the settings and the base URL are read below.
            box.describe(ports);
            sandbox::Json out = sandbox::Json::object();
            // Each setting becomes a JSON string member under its own key.
            for (const auto &[k, v] : box.clientSettings()) out[k.toStdString()] = v.toStdString();
            // The screens' links as the embedded sandbox gives them: its terms page, a support number.
            out["website.url"] = box.baseUrl().toString().toStdString();
            out["support.phone"] = sandbox::website::supportPhone().toStdString();
            print(out);
        } else {
            return fail(QStringLiteral("unknown command ") + command + QStringLiteral(" (see --help)"));
        }
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
