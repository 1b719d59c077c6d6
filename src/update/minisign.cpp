/*
 * Parses minisign public keys and signatures and checks data or a file against them with OpenSSL.
 * The parsers split the text into lines, decode the Base64 ones and cut the bytes into fixed
 * fields. verify and verify_file then choose the message by algorithm, the raw bytes or their
 * BLAKE2b-512 digest, and hand it to verify_message. That function accepts only when the key id,
 * the signature and the signature over the trusted comment all match.
 */
#include "update/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/file.hpp"
#include "platform/whole_file.hpp"

namespace orvane::update {
namespace {

// The trailing space belongs to both prefixes, so a comment line without it is refused.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Leaves out '=', so decode_base64 accepts padding only in the places it has counted.
bool base64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The text's lines without their "\n" (or "\r\n") ends; a last line end is
// optional and adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // For example "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line. The
    // views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// `sig` must point at 64 bytes. A false result covers a setup failure as well as a mismatch, so
// both refuse the data.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig, const void* msg,
                    std::size_t len) {
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx) return false;
    // The digest argument stays null because Ed25519 does its own hashing. OpenSSL offers it only
    // as a one-shot call, so the whole message must be in memory.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means valid: a mismatch gives 0 and other errors may give a negative number, which a
    // plain truth test would accept.
    return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

// Streams the bytes into BLAKE2b-512.
class Blake2b {
public:
    // The constructor and update() cannot report a failure, so ok_ remembers it and finish()
    // returns the error.
    Blake2b() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_blake2b512(), nullptr) == 1;
    }
    void update(const void* data, std::size_t len) {
        if (ok_ && len > 0) ok_ = EVP_DigestUpdate(ctx_.get(), data, len) == 1;
    }
    // Call it once, after the last update(): finalising ends the context's use for this hash.
    Result<std::array<std::uint8_t, 64>> finish() {
        std::array<std::uint8_t, 64> digest{};
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &n) != 1 || n != digest.size())
            return fail("BLAKE2b-512 is not available");
        return digest;
    }

private:
    MdCtx ctx_;
    bool ok_ = false;
};

// Verifies the file's signature over the message (the file or its digest)
// and then the global signature; the key id is checked first.
Status verify_message(const PublicKey& key, const Signature& sig, const void* msg, std::size_t len) {
    // The id is outside both signed messages, so a match proves nothing by itself; the check gives
    // a clearer error for a wrong key.
    if (sig.key_id != key.key_id) {
        return fail("the signature was made with key " + key_id_text(sig.key_id) + ", not with the trusted key " +
                    key_id_text(key.key_id));
    }
    if (!ed25519_verify(key.key, sig.signature.data(), msg, len)) return fail("signature verification failed");
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix or line end: "timestamp:1" makes 64 + 11 = 75 bytes. This binds the comment to this
    // signature, so one from another signature fails.
    std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
    global += sig.trusted_comment;
    if (!ed25519_verify(key.key, sig.global_signature.data(), global.data(), global.size()))
        return fail("trusted comment signature verification failed");
    return {};
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return fail("invalid Base64 length");
    std::size_t pad = 0;
    // "QQ==" counts 2 and "QUI=" counts 1. In "QQ=A" the count is also 1, but the loop below still
    // reaches the '=' and refuses it.
    if (text.back() == '=') ++pad;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
    // EVP_DecodeBlock by itself would trim whitespace at the ends, so stray characters have to be
    // refused before it runs.
    for (std::size_t i = 0; i + pad < text.size(); ++i) {
        if (!base64_char(text[i])) return fail("invalid Base64 character");
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return fail("invalid Base64");
    // The decoder writes three bytes for every four characters and counts padding as zero bytes.
    // "QQ==" thus gives 3 bytes, of which the last 2 are cut here.
    out.resize(out.size() - pad);
    return out;
}

std::string encode_base64(std::string_view bytes) {
    // The extra byte is for the NUL that EVP_EncodeBlock appends but does not count: 10 bytes need
    // 16 characters, so 17 are reserved and the resize leaves 16.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::string key_id_text(const KeyId& id) {
    std::uint64_t n = 0;
    // Reads the id as a little-endian number, last byte first: bytes 01 02 03 04 05 06 07 08 print
    // as "0807060504030201".
    for (std::size_t i = id.size(); i-- > 0;) n = (n << 8) | id[i];
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(n));
    return buf;
}

Result<PublicKey> parse_public_key_text(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("invalid public key: expected a comment line and a key line");
    auto raw = decode_base64(lines[1]);
    if (!raw) return fail("invalid public key: " + raw.error());
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key; checking the length first keeps
    // the copies below in range.
    if (raw->size() != 42) return fail("invalid public key: wrong key length");
    if (raw->compare(0, 2, "Ed") != 0) return fail("invalid public key: unsupported key algorithm");
    PublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, key.key.begin());
    return key;
}

// Takes the whole two-line key text wrapped in Base64 once more, so the key line is decoded twice
// in all.
Result<PublicKey> parse_public_key(std::string_view base64_text) {
    auto text = decode_base64(base64_text);
    if (!text) return fail("invalid public key: " + text.error());
    return parse_public_key_text(*text);
}

Result<Signature> parse_signature(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("invalid signature: expected four lines with an untrusted and a trusted comment");
    Signature sig;
    auto raw = decode_base64(lines[1]);
    if (!raw) return fail("invalid signature: " + raw.error());
    // The 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
    if (raw->size() != 74) return fail("invalid signature: wrong signature length");
    // The case of the second letter decides: "Ed" signs the data itself, "ED" its BLAKE2b-512
    // digest.
    if (raw->compare(0, 2, "Ed") == 0) sig.algorithm = SignatureAlgorithm::pure;
    else if (raw->compare(0, 2, "ED") == 0) sig.algorithm = SignatureAlgorithm::prehashed;
    else return fail("invalid signature: unsupported signature algorithm");
    std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
    std::copy_n(raw->begin() + 10, 64, sig.signature.begin());
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64(lines[3]);
    if (!global) return fail("invalid signature: " + global.error());
    if (global->size() != 64) return fail("invalid signature: wrong global signature length");
    std::copy_n(global->begin(), 64, sig.global_signature.begin());
    return sig;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view data) {
    if (signature.algorithm == SignatureAlgorithm::pure)
        return verify_message(key, signature, data.data(), data.size());
    Blake2b hash;
    hash.update(data.data(), data.size());
    auto digest = hash.finish();
    if (!digest) return std::move(digest).take_error();
    return verify_message(key, signature, digest->data(), digest->size());
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
    // A pure signature needs the file in memory at once, while a prehashed one is read in 64 KiB
    // pieces, so memory use does not grow with the file.
    if (signature.algorithm == SignatureAlgorithm::pure) {
        auto whole = platform::read_whole_file(file);
        if (!whole) return fail("failed to read the download: " + whole.error());
        return verify_message(key, signature, whole->data(), whole->size());
    }
    auto in = platform::InputFile::open(file);
    if (!in) return fail("failed to read the download: " + in.error());
    Blake2b hash;
    std::vector<char> buf(64 * 1024);
    for (;;) {
        auto n = in->read(buf.data(), buf.size());
        if (!n) return fail("failed to read the download: " + n.error());
        // A read of zero bytes marks the end of the file; a hashing failure inside the loop only
        // shows in finish().
        if (*n == 0) break;
        hash.update(buf.data(), *n);
    }
    auto digest = hash.finish();
    if (!digest) return std::move(digest).take_error();
    return verify_message(key, signature, digest->data(), digest->size());
}

}  // namespace orvane::update
