/*
 * Fills the Firebase options from the current settings, one settings key per field, in the
 * struct's field order.
 */
#include "app/firebase_options.h"

#include "platform/settings/settings.h"

FirebaseOptions DefaultFirebaseOptions::currentPlatform() {
    const auto &s = platform::Settings::current();
    using namespace platform::keys;
    return FirebaseOptions{s.value(firebaseApiKey), s.value(firebaseAppId), s.value(firebaseMessagingSenderId),
                           s.value(firebaseProjectId), s.value(firebaseStorageBucket)};
}
