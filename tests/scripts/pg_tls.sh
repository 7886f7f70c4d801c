#!/usr/bin/env bash
# The archive on a PostgreSQL server reached over TLS on 127.0.0.1 with
# sslmode=verify-full against a test CA: the program archives and verifies
# through libpq's own settings (the URI and PGSSLROOTCERT), the connection is
# encrypted, and a server whose certificate the CA did not sign, or a
# connection without TLS, is refused.
set -uo pipefail
cli="${ORONT_CLI:?ORONT_CLI must name oront-v208-cli}"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
failures=0
passes=0
check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
chmod 755 "$work"
if ! server=$("$here/../support/pg-server.sh" start-tls "$work/pg"); then
  echo "FAILED: the throwaway PostgreSQL server with TLS does not start"
  rm -rf "$work"
  exit 1
fi
eval "$server"
trap '"$here/../support/pg-server.sh" stop "$work/pg"; rm -rf "$work"' EXIT
cd "$work"

"$cli" archive-setup --print-sql | psql -v ON_ERROR_STOP=1 -q > setup.txt 2>&1
check "the SQL sets up the archive over TLS" test "${PIPESTATUS[1]}" -eq 0
export ORONT_ARCHIVE="postgresql://localhost:$PGPORT/postgres?sslmode=verify-full" XDG_DATA_HOME="$work/xdg"
"$cli" --demo save-all records.csv > read.txt 2>&1
check "a download is archived over TLS" bash -c "grep -q 'Saved 300 records' read.txt && ! grep -q warning read.txt"
"$cli" verify-archive > verify.txt 2>&1
check "and verifies" grep -q "The archive is sound (1 download, 300 records): database postgres on localhost:$PGPORT" verify.txt
used=$(psql -qAtc "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
check "the connection is encrypted" test "$used" = t

# Another CA: the server's certificate is not trusted, nothing is archived
# and nothing is spooled either (the server was reached and refused).
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=other CA" -keyout other.key -out other.crt \
  > /dev/null 2>&1
PGSSLROOTCERT=$work/other.crt "$cli" history > other.txt 2>&1; rc=$?
check "a certificate the CA did not sign is refused" bash -c "[ $rc -ne 0 ] && grep -q 'certificate verify failed' other.txt"
PGSSLMODE=disable "$cli" "--archive" "postgresql://localhost:$PGPORT/postgres?sslmode=disable" history > plain.txt 2>&1
rc=$?
check "a connection without TLS is refused" bash -c "[ $rc -ne 0 ] && grep -q 'no pg_hba.conf entry' plain.txt"
# A password in the location is refused before anything is sent.
"$cli" --archive "postgresql://oront:secret@localhost:$PGPORT/postgres" history > password.txt 2>&1; rc=$?
check "a password in the location is refused" bash -c "[ $rc -ne 0 ] && grep -q 'holds a password' password.txt"

echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
