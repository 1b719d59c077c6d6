/*
 * Builds minisign texts with OpenSSL: the constructor draws a random seed and key id and derives
 * the public half, and the text methods pack those raw bytes behind a two-letter tag before
 * Base64. Signing goes through raw_sign twice, once for the data or its digest and once for the
 * trusted comment. An OpenSSL failure ends the process through die, so callers never see a
 * half-made key or signature.
 */
#include "support/minisign_signer.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstdio>
#include <memory>

namespace orvane::test {
namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "SigningKey: %s failed\n", what);
    std::abort();
}

std::string raw_sign(const std::string& seed, std::string_view message) {
    // An Ed25519 private key in raw form is its 32-byte seed, so the key object is rebuilt from it
    // on each call.
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed.data()), seed.size());
    if (!key) die("EVP_PKEY_new_raw_private_key");
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    std::size_t len = sig.size();
    // The digest argument stays null because Ed25519 hashes internally, and OpenSSL offers it
    // through the one-shot EVP_DigestSign, not through update calls.
    if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        len != 64)
        die("EVP_DigestSign");
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return sig;
}

std::string blake2b512(std::string_view data) {
    std::string digest(64, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &len, EVP_blake2b512(),
                   nullptr) != 1 ||
        len != 64)
        die("EVP_Digest");
    return digest;
}

}  // namespace

SigningKey::SigningKey() : seed_(32, '\0'), public_(32, '\0') {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed_.data()), 32) != 1 ||
        RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size())) != 1)
        die("RAND_bytes");
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed_.data()), seed_.size());
    std::size_t len = public_.size();
    if (!key || EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(public_.data()), &len) != 1 ||
        len != 32)
        die("EVP_PKEY_get_raw_public_key");
    EVP_PKEY_free(key);
}

// Ed25519 is deterministic, so the copy yields the same signature bytes for the same input, under
// a different id.
SigningKey SigningKey::with_key_id(const update::KeyId& id) const {
    SigningKey copy = *this;
    copy.key_id_ = id;
    return copy;
}

std::string SigningKey::public_key_text() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    raw += public_;
    return "untrusted comment: minisign public key: " + update::key_id_text(key_id_) + "\n" +
           update::encode_base64(raw) + "\n";
}

// Base64 is applied twice: the key line inside the text is already encoded, then the whole text
// is.
std::string SigningKey::public_key_base64() const { return update::encode_base64(public_key_text()); }

std::string SigningKey::sign(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
    // The temporary digest lives until the end of this full expression, so the view stays valid
    // during raw_sign; a named view would dangle.
    const std::string signature = raw_sign(seed_, prehashed ? std::string_view(blake2b512(data)) : data);
    std::string line = prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    line += signature;
    // The second signature covers the 64 raw signature bytes followed by the comment, without tag
    // or key id.
    const std::string global = raw_sign(seed_, signature + std::string(trusted_comment));
    return "untrusted comment: signature from a test key\n" + update::encode_base64(line) + "\ntrusted comment: " +
           std::string(trusted_comment) + "\n" + update::encode_base64(global) + "\n";
}

}  // namespace orvane::test
