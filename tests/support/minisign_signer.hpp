#pragma once
// A throw-away minisign signing key for tests: a fresh Ed25519 key pair and
// a random key id, with the public key in the configuration's form (Base64
// of its two-line text) and signatures in the four-line text form.
//
//   orvane::test::SigningKey key;
//   settings.public_key = key.public_key_base64();
//   manifest.signature = key.sign(installer_bytes);

#include <string>
#include <string_view>

#include "update/minisign.hpp"

namespace orvane::test {

class SigningKey {
public:
    SigningKey();  // a new key pair
    // The same key pair under another key id.
    SigningKey with_key_id(const update::KeyId& id) const;

    const update::KeyId& key_id() const { return key_id_; }
    std::string public_key_text() const;
    std::string public_key_base64() const;

    // "ED" (BLAKE2b-512 of the data) when prehashed, else "Ed".
    std::string sign(std::string_view data, bool prehashed = true,
                     std::string_view trusted_comment = "timestamp:1766102400\tfile:launcher-installer") const;

private:
    std::string seed_;  // 32 bytes
    std::string public_;
    update::KeyId key_id_{};
};

}  // namespace orvane::test
