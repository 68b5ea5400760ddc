#pragma once

// The servers our Firestore client is tested against: the platform's own
// emulator (admin token "owner") and our sandbox.

#include "firestore_emulator.h"
#include "platform/firestore/firestore.h"

#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// A client of the emulator on a clean database, or nullptr (and the reason) when it is absent.
inline std::unique_ptr<platform::firestore::Firestore> emulatorClient(QString *why) {
    FirestoreEmulator *emulator = FirestoreEmulator::shared(why);
    if (!emulator) return nullptr;
    if (!emulator->reset()) {
        *why = QStringLiteral("emulator reset failed");
        ADD_FAILURE() << "the Firestore emulator runs but its reset failed"; // a skip would hide it
        return nullptr;
    }
    return std::make_unique<platform::firestore::Firestore>(
        emulator->projectId(), platform::firestore::Firestore::fixedToken(QStringLiteral("owner")), emulator->baseUrl());
}

} // namespace testing_support
