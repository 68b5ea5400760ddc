/*
 * Blocking wrappers around the shared HTTP client for the sandbox tests. Each call runs the
 * client's task through runTask and returns the finished response. Two readers pull the message
 * and the status out of an error envelope.
 */
#pragma once

#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include <string>

namespace sandbox_tests {

using Json = nlohmann::ordered_json;
using testing_support::runTask;

inline platform::HttpResponse post(const QUrl &url, const Json &body, const platform::HttpHeaders &headers = {}) {
    return runTask(platform::HttpClient::shared().postJson(url, body, headers));
}
inline platform::HttpResponse get(const QUrl &url, const platform::HttpHeaders &headers = {}) {
    return runTask(platform::HttpClient::shared().get(url, headers));
}
inline platform::HttpResponse patch(const QUrl &url, const Json &body, const platform::HttpHeaders &headers = {}) {
    return runTask(platform::HttpClient::shared().patchJson(url, body, headers));
}
inline platform::HttpResponse del(const QUrl &url, const platform::HttpHeaders &headers = {}) {
    return runTask(platform::HttpClient::shared().deleteResource(url, headers));
}
// For any method, body and content type that the typed helpers do not cover.
inline platform::HttpResponse raw(QByteArray method, const QUrl &url, QByteArray body, QByteArray contentType,
                                  const platform::HttpHeaders &headers = {}) {
    platform::HttpRequest r;
    r.method = std::move(method);
    r.url = url;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    r.headers = headers;
    return runTask(platform::HttpClient::shared().send(r));
}
// Throws when the body is not JSON, or when the error object has no string under that key.
inline std::string errorMessage(const platform::HttpResponse &r) { return r.json()["error"]["message"].get<std::string>(); }
inline std::string errorStatus(const platform::HttpResponse &r) { return r.json()["error"]["status"].get<std::string>(); }

} // namespace sandbox_tests
