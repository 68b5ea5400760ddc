#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace platform::auth {

// The credentials of the signed-in account. Never printed.
struct Tokens {
    QString idToken;
    QString refreshToken;
    QString userId;
    QString email;
    QDateTime expiresAt; // UTC
};

// Where the authentication client keeps its tokens.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual std::optional<Tokens> load() const = 0;
    virtual void save(const Tokens &tokens) = 0;
    virtual void clear() = 0;
};

// Keeps the tokens in this process only: no sign-in survives a restart.
class MemoryTokenStore : public TokenStore {
public:
    std::optional<Tokens> load() const override { return m_tokens; }
    void save(const Tokens &tokens) override { m_tokens = tokens; }
    void clear() override { m_tokens.reset(); }

private:
    std::optional<Tokens> m_tokens;
};

} // namespace platform::auth
