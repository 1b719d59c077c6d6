#pragma once
// Update signatures in the minisign format (Ed25519).
//
// Public key, as text: a comment line, then the Base64 of
//   "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes)
//
// Signature, as text (four lines; the last line end may be missing):
//   untrusted comment: <anything>
//   Base64("Ed" or "ED" | key id (8 bytes) | signature (64 bytes))
//   trusted comment: <text>
//   Base64(global signature (64 bytes))
// "Ed" signs the file itself, "ED" its BLAKE2b-512 digest. The global
// signature signs the file's signature followed by the trusted comment's
// text, so the trusted comment cannot be changed either.
//
// Key ids are shown as the 16 upper-case hexadecimal digits of the 8 bytes
// read as a little-endian number, as the key's comment line names it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace orvane::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm { pure, prehashed };

struct Signature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// Strict standard Base64 (with padding, no white space); none on any fault.
Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

std::string key_id_text(const KeyId& id);

// The key from its two-line text form.
Result<PublicKey> parse_public_key_text(std::string_view text);
// The key as the configuration holds it: Base64 of its two-line text form.
Result<PublicKey> parse_public_key(std::string_view base64_text);

Result<Signature> parse_signature(std::string_view text);

// Checks the signature's key id against the key, the file's signature and
// the global signature over the trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::string_view data);
// The same for a file on disk, read in pieces for a prehashed signature.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace orvane::update
