// minisign keys and signatures: reading, and verification of both the
// file's signature and the trusted comment's.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvane/app_config.hpp"
#include "support/minisign_signer.hpp"

namespace orvane::update {
namespace {

using test::SigningKey;

// Replaces line `index` (0-based) of a multi-line text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl - start));
        // The text must end with a line end. Without one, nl is npos, adding 1 wraps start to 0
        // and the loop begins again.
        start = nl + 1;
    }
    // An index past the last line throws here, so a wrong index cannot leave the text silently
    // unchanged.
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string line_of(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(Base64, StrictStandardAlphabet) {
    EXPECT_EQ(encode_base64("Ed"), "RWQ=");
    EXPECT_EQ(*decode_base64("RWQ="), "Ed");
    EXPECT_EQ(*decode_base64("QUJD"), "ABC");
    EXPECT_EQ(*decode_base64("QQ=="), "A");
    // Refused in turn: empty text, missing or short padding, too much padding, data after padding,
    // a space, a line end, and the two characters of the URL-safe alphabet.
    for (const char* bad : {"", "QQ", "QQ=", "Q===", "QQ=A", "QU JD", "QUJD\n", "QU-D", "QU_D"}) {
        EXPECT_FALSE(decode_base64(bad).ok()) << "'" << bad << "'";
    }
}

TEST(PublicKey, TheConfiguredKeyReadsAndItsCommentNamesItsId) {
    // Decoded separately because the parsed key is compared with the readable comment, which is
    // part of the wrapped text.
    auto text = decode_base64(config::updater_pubkey);
    ASSERT_TRUE(text.ok());
    auto key = parse_public_key(config::updater_pubkey);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_NE(text->find(key_id_text(key->key_id)), std::string::npos) << *text;
}

TEST(PublicKey, RefusesMalformedKeys) {
    SigningKey key;
    const std::string good = key.public_key_text();
    // The unchanged key must read first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(parse_public_key_text(good).ok());
    const std::string key_line = line_of(good, 1);
    // Each case breaks one thing. Dropping four base64 characters removes exactly three bytes, so
    // the line still decodes and only its length is wrong. The "Ex" key has the right length, 2 +
    // 8 + 32 bytes, so only its algorithm can be refused.
    const std::string cases[] = {
        key_line + "\n",                                        // no comment line
        "comment\n" + key_line + "\n",                          // not an untrusted comment
        "untrusted comment: x\n" + key_line.substr(4) + "\n",   // cut short
        "untrusted comment: x\n" + encode_base64("Ex" + std::string(40, 'k')) + "\n",  // other algorithm
        good + "extra\n",
    };
    for (const auto& text : cases) {
        auto parsed = parse_public_key_text(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_TRUE(parsed.error().starts_with("invalid public key: ")) << parsed.error();
    }
    EXPECT_FALSE(parse_public_key("not base64").ok());
}

TEST(Signature, BothAlgorithmsVerify) {
    SigningKey signer;
    auto key = parse_public_key(signer.public_key_base64());
    ASSERT_TRUE(key.ok()) << key.error();
    const std::string data = "#!/bin/sh\necho installer\n";
    // The prehashed form signs a hash of the data and the pure form signs the data itself, so each
    // takes its own path through verification.
    for (bool prehashed : {true, false}) {
        auto sig = parse_signature(signer.sign(data, prehashed));
        ASSERT_TRUE(sig.ok()) << sig.error();
        EXPECT_EQ(sig->algorithm, prehashed ? SignatureAlgorithm::prehashed : SignatureAlgorithm::pure);
        EXPECT_TRUE(verify(*key, *sig, data).ok());
        // One added byte has to be enough to fail, and with the signature error rather than one
        // about the key id.
        auto changed = verify(*key, *sig, data + " ");
        ASSERT_FALSE(changed.ok());
        EXPECT_EQ(changed.error(), "signature verification failed");
    }
    // An empty file can be signed too.
    auto empty = parse_signature(signer.sign(""));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(verify(*key, *empty, "").ok());
}

TEST(Signature, WithoutTheLastLineEndAndWithCrLf) {
    SigningKey signer;
    auto key = parse_public_key(signer.public_key_base64());
    std::string text = signer.sign("data");
    // Drops the final line end, as happens when a signature is pasted or trimmed.
    text.pop_back();
    auto sig = parse_signature(text);
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_TRUE(verify(*key, *sig, "data").ok());
    std::string crlf;
    for (char c : signer.sign("data")) {
        // Every "\n" becomes "\r\n". The carriage return must not end up in the trusted comment,
        // because that text is signed and verification would fail.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    sig = parse_signature(crlf);
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_TRUE(verify(*key, *sig, "data").ok());
}

TEST(Signature, AChangedTrustedCommentFails) {
    SigningKey signer;
    auto key = parse_public_key(signer.public_key_base64());
    const std::string text = signer.sign("data", true, "timestamp:1\tfile:a");
    auto sig = parse_signature(with_line(text, 2, "trusted comment: timestamp:2\tfile:a"));
    ASSERT_TRUE(sig.ok());
    auto result = verify(*key, *sig, "data");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "trusted comment signature verification failed");
}

TEST(Signature, KeyIdAndKeyMustBothMatch) {
    SigningKey trusted;
    auto key = parse_public_key(trusted.public_key_base64());

    // The trusted key under another id: refused by its id.
    update::KeyId other_id = trusted.key_id();
    // Flipping all bits of a byte always changes it, so the two ids are sure to differ.
    other_id[0] ^= 0xff;
    // The key pair stays the same, so the signature itself would verify and the id alone causes
    // the refusal.
    auto sig = parse_signature(trusted.with_key_id(other_id).sign("data"));
    ASSERT_TRUE(sig.ok());
    auto result = verify(*key, *sig, "data");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the signature was made with key " + key_id_text(other_id) +
                                  ", not with the trusted key " + key_id_text(trusted.key_id()));

    // Another key that claims the trusted id: refused by the signature.
    SigningKey impostor = SigningKey().with_key_id(trusted.key_id());
    sig = parse_signature(impostor.sign("data"));
    ASSERT_TRUE(sig.ok());
    result = verify(*key, *sig, "data");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "signature verification failed");
}

TEST(Signature, RefusesMalformedSignatures) {
    SigningKey signer;
    const std::string good = signer.sign("data");
    const std::string cases[] = {
        "",
        with_line(good, 0, "comment: x"),
        with_line(good, 2, "trusted: x"),
        with_line(good, 1, line_of(good, 1).substr(4)),
        with_line(good, 1, encode_base64("Ex" + std::string(72, 's'))),
        with_line(good, 3, encode_base64(std::string(63, 'g'))),
        with_line(good, 3, "!!!!"),
        good + "fifth line\n",
    };
    for (const auto& text : cases) {
        auto sig = parse_signature(text);
        ASSERT_FALSE(sig.ok()) << text;
        EXPECT_TRUE(sig.error().starts_with("invalid signature: ")) << sig.error();
    }
}

TEST(Signature, FilesVerifyLikeBytes) {
    SigningKey signer;
    auto key = parse_public_key(signer.public_key_base64());
    const auto dir = std::filesystem::path(::testing::TempDir()) / "minisign_file_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "payload";
    // 204817 bytes is an odd size, so reading in blocks of an even size ends with a partial block.
    std::string data(200 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which does not line up with power-of-two blocks, so a
    // skipped or repeated block would change the content.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is verified.
    std::ofstream(file, std::ios::binary) << data;
    for (bool prehashed : {true, false}) {
        auto sig = parse_signature(signer.sign(data, prehashed));
        ASSERT_TRUE(sig.ok());
        EXPECT_TRUE(verify_file(*key, *sig, file).ok());
        // A well-formed signature by the same key over other bytes: reading it works and only the
        // content check can refuse it.
        auto other = parse_signature(signer.sign(data.substr(1), prehashed));
        EXPECT_FALSE(verify_file(*key, *other, file).ok());
    }
    auto sig = parse_signature(signer.sign(data));
    // A file that cannot be read must be reported as such and not as a bad signature.
    auto missing = verify_file(*key, *sig, dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().starts_with("failed to read the download: ")) << missing.error();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvane::update
