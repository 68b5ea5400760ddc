#pragma once

#include "sandbox/server/route.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace sandbox {
class Services;
namespace peers {

// One thing the drivers' application, the platform's back end or its review
// desk does to the shared documents. The same table serves the
// /__sandbox/peers/<name> endpoints, the drovana-sandbox subcommands and the
// autopilot.
struct PeerAction {
    QString name;        // "driver-report-pickup"
    QString summary;     // one line for --help
    QStringList required; // argument names
    QStringList optional;
    std::function<Json(Services &, const Json &args)> run;
};

const std::vector<PeerAction> &peerActions();
const PeerAction *findPeerAction(const QString &name);

// Checks the arguments (a JSON object of texts, numbers, booleans or lists)
// and runs the action in one database transaction (inside the caller's when
// ownTransaction is false): a refused step writes nothing. Throws PeerError.
Json runPeerAction(Services &services, const QString &name, const Json &args, bool ownTransaction = true);

// Argument access for the actions.
QString argText(const Json &args, const char *name);                       // required, non-empty
QString argText(const Json &args, const char *name, const QString &fallback);
double argNumber(const Json &args, const char *name, double fallback);
bool argBool(const Json &args, const char *name, bool fallback);
QStringList argTextList(const Json &args, const char *name); // a list, or one text split on ","

// Adders of each peer's actions (one file each).
void addDriverActions(std::vector<PeerAction> &table);
void addBackEndActions(std::vector<PeerAction> &table);
void addReviewDeskActions(std::vector<PeerAction> &table);
void addFaultActions(std::vector<PeerAction> &table);

} // namespace peers
} // namespace sandbox
