#pragma once
// Incremental SHA-256 (OpenSSL's libcrypto), for checking downloads while
// they stream.

#include <memory>
#include <string>
#include <string_view>

namespace orvane::net {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything given so far, as 64 lower-case hex digits.
    // Ends the hash; call it once.
    std::string hex_digest();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::net
