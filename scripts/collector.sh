#!/usr/bin/env bash
# Builds the collector and starts it on 127.0.0.1:8443 over TLS, with a local CA made once
# (kept outside the checkout, in $ORBVANE_COLLECTOR_HOME, default ~/.local/share/orbvane-collector),
# and prints the settings that point the game at it. The records go to collector.db there.
#   bash scripts/collector.sh                 start (Ctrl-C stops)
#   bash scripts/collector.sh report FILE     write the report of the stored records
set -euo pipefail
cd "$(dirname "$0")/.."
home=${ORBVANE_COLLECTOR_HOME:-$HOME/.local/share/orbvane-collector}
port=${ORBVANE_COLLECTOR_PORT:-8443}
build=build/test
mkdir -p "$home"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBVANE_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target orbvane-collector >/dev/null
collector=$build/collector/orbvane-collector

if [ "${1:-}" = report ]; then
  exec "$collector" report --db "$home/collector.db" --out "${2:-report.html}"
fi

if [ ! -f "$home/ca.pem" ]; then
  echo "collector: making a local CA and a certificate for 127.0.0.1 in $home"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$home/ca.key" \
    -out "$home/ca.pem" -days 3650 -subj "/CN=Orbvane local collector CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$home/server.key" \
    -out "$home/server.csr" -subj /CN=127.0.0.1 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$home/server.ext"
  openssl x509 -req -in "$home/server.csr" -CA "$home/ca.pem" -CAkey "$home/ca.key" -CAcreateserial \
    -out "$home/server.pem" -days 825 -extfile "$home/server.ext" 2>/dev/null
  chmod 600 "$home/ca.key" "$home/server.key"
fi

echo "collector: point the game at it with"
echo "  --set analytics.host=127.0.0.1:$port --set analytics.caBundle=$home/ca.pem"
exec "$collector" serve --listen 127.0.0.1 --port "$port" --tls-cert "$home/server.pem" --tls-key "$home/server.key" \
  --db "$home/collector.db" "$@"
