#!/usr/bin/env bash
# Makes a new update-signing key pair in the minisign format (Ed25519).
# Usage: config/make-update-key.sh DIR
# Writes DIR/update-signing.pem (the private key, PKCS#8; keep it out of the
# repository) and prints the public key as the launcher embeds it: standard
# Base64 of the two-line minisign public-key text.
set -euo pipefail
dir="${1:?usage: $0 DIR}"
mkdir -p "$dir"
key="$dir/update-signing.pem"
umask 077
openssl genpkey -algorithm ed25519 -out "$key"
openssl pkey -in "$key" -pubout -outform DER | python3 -c '
import base64, os, sys
der = sys.stdin.buffer.read()
public = der[-32:]                       # the raw key ends the SubjectPublicKeyInfo
key_id = os.urandom(8)
line = base64.b64encode(b"Ed" + key_id + public).decode()
comment = "untrusted comment: minisign public key: %016X" % int.from_bytes(key_id, "little")
text = comment + "\n" + line + "\n"
open(sys.argv[1], "w").write(key_id.hex() + "\n")
print(base64.b64encode(text.encode()).decode())
' "$dir/update-signing.keyid"
