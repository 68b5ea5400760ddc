#pragma once

#include <QString>

// The Firebase project options, read from the build settings.
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
};

class DefaultFirebaseOptions {
public:
    static FirebaseOptions currentPlatform();
};
