// The release tools: a key pair made by config/make-update-key.sh and a
// manifest signed by scripts/sign-update are accepted by the service's
// reading and verification.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "update/manifest.hpp"
#include "support/temp_dir.hpp"
#include "update/minisign.hpp"

namespace orvane::update {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and gives its standard output; fails the test when
// the command fails.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(ReleaseTools, SignedManifestVerifiesWithTheMadeKey) {
    test::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path root = (fs::path(ORVANE_TEST_SOURCE_DIR) / "..").lexically_normal();

    std::string public_key = run(quoted(root / "config" / "make-update-key.sh") + " " + quoted(dir / "key"));
    while (!public_key.empty() && public_key.back() == '\n') public_key.pop_back();
    EXPECT_EQ(public_key.size(), 152u);  // the size the configuration holds
    auto key = parse_public_key(public_key);
    ASSERT_TRUE(key.ok()) << key.error();

    std::string payload(100000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 % 256);
    std::ofstream(dir / "setup.bin", std::ios::binary) << payload;
    auto manifest = parse_manifest(run(quoted(root / "scripts" / "sign-update") + " " + quoted(dir / "key") + " " +
                                       quoted(dir / "setup.bin") + " 1.0.4 https://downloads.example/setup.bin"));
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->version, "1.0.4");
    EXPECT_EQ(manifest->notes, std::nullopt);
    EXPECT_EQ(manifest->url, "https://downloads.example/setup.bin");
    auto signature = parse_signature(manifest->signature);
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_TRUE(verify(*key, *signature, payload).ok());
    EXPECT_FALSE(verify(*key, *signature, payload.substr(1)).ok());
}

}  // namespace
}  // namespace orvane::update
