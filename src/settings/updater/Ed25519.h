#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tolvane::ed25519 {

// The 32-byte public key from its base64 text (raw key), or from a PEM "PUBLIC KEY" block; nothing otherwise.
std::optional<QByteArray> publicKeyFromText(const QString& text);
// Whether `signature` (64 raw bytes, or their base64) is a valid Ed25519 signature of `message`.
bool verify(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature);
// A signature given as base64 (whitespace ignored) or as the 64 raw bytes.
std::optional<QByteArray> signatureFromBytes(const QByteArray& bytes);

} // namespace tolvane::ed25519
