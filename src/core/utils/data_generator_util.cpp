/*
 * Builds ten-character freight protocol numbers, drawing each digit from a new securely seeded
 * random generator.
 */
#include "core/utils/data_generator_util.h"

#include <QRandomGenerator>

namespace core {

QString DataGenerator::protocolGenerator() {
    QRandomGenerator generator = QRandomGenerator::securelySeeded();
    QString protocol;
    protocol.reserve(10);
    for (int i = 0; i < 10; ++i) protocol.append(QChar(u'0' + generator.bounded(9)));
    return protocol;
}

} // namespace core
