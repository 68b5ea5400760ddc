#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sandbox::multipart {

struct Part {
    QString name;
    QString fileName; // empty for a plain field
    QByteArray data;
};

// The parts of a multipart/form-data body, in order; nullopt when the
// content type has no boundary or the body does not follow it.
std::optional<QList<Part>> parse(const QByteArray &contentType, const QByteArray &body);

} // namespace sandbox::multipart
