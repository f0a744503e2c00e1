#!/usr/bin/env bash
# Runs a test program with the program's main database on a fresh database of
# the test server (VYRA_DATABASE), and drops that database afterwards. Used to
# run the real-program suites once more against a server.
set -euo pipefail
url=$(cat "${VYRA_TEST_SERVER_FILE:?no test server}")
name="vyra_w_$$_${RANDOM}"
psql -q -v ON_ERROR_STOP=1 "$url" -c "CREATE DATABASE $name ENCODING 'UTF8' TEMPLATE template0" >/dev/null
trap 'psql -q "$url" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1 || true' EXIT
export VYRA_DATABASE="${url%/*}/$name"
"$@"
