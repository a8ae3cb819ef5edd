/*
 * Turns the text forms of Ed25519 keys and signatures into raw bytes and checks signatures through
 * OpenSSL's EVP interface. The two parsers yield exactly 32 or 64 bytes or nothing. The check
 * takes only those raw sizes and decodes nothing itself, so base64 has to pass through a parser
 * first.
 */
#include "settings/updater/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace tolvane::ed25519 {

namespace {
constexpr qsizetype keyLength = 32;
constexpr qsizetype signatureLength = 64;
// The DER prefix of an Ed25519 SubjectPublicKeyInfo; the raw key follows it.
const QByteArray spkiPrefix = QByteArray::fromHex("302a300506032b6570032100");
} // namespace

std::optional<QByteArray> publicKeyFromText(const QString& text)
{
    QString body = text.trimmed();
    if (body.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----"))) {
        body.remove(QStringLiteral("-----BEGIN PUBLIC KEY-----"));
        body.remove(QStringLiteral("-----END PUBLIC KEY-----"));
    }
    // The strict decoding below stops at any character outside the alphabet, so line breaks and
    // spaces have to go first.
    body.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char(' '));
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    if (decoded.decoded.size() == keyLength)
        return decoded.decoded;
    // The prefix is 12 bytes, so a 44-byte body that starts with it yields its last 32 bytes; 44
    // bytes with another start are refused.
    if (decoded.decoded.size() == spkiPrefix.size() + keyLength && decoded.decoded.startsWith(spkiPrefix))
        return decoded.decoded.mid(spkiPrefix.size());
    return std::nullopt;
}

std::optional<QByteArray> signatureFromBytes(const QByteArray& bytes)
{
    // Size decides the form: the padded base64 of 64 bytes is 88 characters long, so it cannot be
    // mistaken for a raw signature.
    if (bytes.size() == signatureLength)
        return bytes;
    QByteArray text = bytes.simplified();
    text.replace(' ', "");
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == signatureLength)
        return decoded.decoded;
    return std::nullopt;
}

bool verify(const QByteArray& publicKey, QByteArrayView message, const QByteArray& signature)
{
    if (publicKey.size() != keyLength || signature.size() != signatureLength)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()), keyLength),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest stays null and the message goes in whole, in one
    // call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // A mismatch gives 0 and an error may give a negative value, so anything but 1 counts as not
    // verified.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            std::size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
                            std::size_t(message.size()))
        == 1;
}

} // namespace tolvane::ed25519
