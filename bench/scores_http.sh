#!/usr/bin/env bash
# The score server's speed: requests a second on its routes (wrk) over a database of 10,000
# players and 50,000 verified games, and the CPU that verifying one five-round game takes.
#
#   bench/scores_http.sh [--binary PEMI2_SCORES] [--seconds S] [--connections C] [--cpu LIST]
#
# Defaults: build/release/scores/pemi2-scores, 5 s a route, 64 connections on 2 threads, no
# pinning. --cpu LIST pins the server to those cores with taskset (wrk runs beside it). Needs
# wrk, sqlite3 and curl (scripts/setup.sh --test installs them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$root/build/release/scores/pemi2-scores"
seconds=5
connections=64
pin=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --binary) binary="$(realpath "$2")"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    *) echo "scores_http.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$binary" ]] || { echo "scores_http.sh: no program at $binary (build it first)" >&2; exit 2; }
for tool in wrk sqlite3 curl; do
  command -v "$tool" >/dev/null || { echo "scores_http.sh: needs $tool" >&2; exit 2; }
done

scratch="$(mktemp -d)"
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# As behind a reverse proxy on this machine (--trusted-proxy), which lifts the limit of 32
# connections from one address: wrk's all come from one.
"${pin[@]}" "$binary" --listen=127.0.0.1:0 --db="$scratch/scores.db" --workers=1 \
  --trusted-proxy=127.0.0.1 --address-rate=1000000000 --key-rate=1000000 >"$scratch/out" \
  2>"$scratch/log" &
server=$!
for _ in $(seq 100); do
  grep -q "listening on" "$scratch/out" 2>/dev/null && break
  sleep 0.1
done
url="$(sed -n 's/^listening on //p' "$scratch/out")"
[[ -n "$url" ]] || { echo "scores_http.sh: the server did not start: $(cat "$scratch/log")" >&2; exit 1; }

# The tables as a busy server would hold them, written beside the running server.
key=benchbenchbenchbenchbenchbenchbenchbench123
key_sha256="$(printf '%s' "$key" | sha256sum | cut -d' ' -f1)"
five_rounds_time="$(sed -n 's/^time //p' "$root/tests/data/replays/five_rounds.txt")"
sqlite3 "$scratch/scores.db" <<SQL
.timeout 30000
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO players (id, name, key_sha256, created_at)
  SELECT i, 'player' || i, CASE i WHEN 1 THEN '$key_sha256' ELSE hex(randomblob(32)) END, 0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO runs (id, kind, player_id, clock, day, dealt_at, expires_at)
  SELECT 'run' || i, 'free', i, 1000000 + i, NULL, 0, 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000)
INSERT INTO games (seq, id, run_id, game_no, player_id, replay, status, score, round,
                   cpu_seconds, submitted_at, finished_at)
  SELECT i, 'game' || i, 'run' || (1 + i % 10000), 1 + i / 10000, 1 + i % 10000, 'x',
         'verified', abs(random() % 50000), 1 + abs(random() % 5), 0.1, i, i FROM n;
INSERT INTO bests (board, player_id, game_seq, score)
  SELECT 'all', player_id, seq, score FROM (
    SELECT player_id, seq, score,
           ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY score DESC, seq) AS nth
    FROM games WHERE status = 'verified')
  WHERE nth = 1;
-- A run on the recorded five-round game's clock, dealt long enough ago for it.
INSERT INTO runs VALUES ('fiverounds', 'free', 1, $five_rounds_time, NULL,
                         CAST(strftime('%s', 'now') AS INTEGER) - 3600,
                         CAST(strftime('%s', 'now') AS INTEGER) + 3600);
SQL

echo "route | requests/s | latency p50, p99 ($connections connections)"
for route in /api/v1/info "/api/v1/tables/all?limit=20" "/api/v1/tables/all?limit=100&offset=9900" \
  "/api/v1/tables/latest?limit=20" /api/v1/games/game777 /; do
  result="$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "$url$route")"
  rate="$(sed -n 's/^Requests\/sec: *//p' <<<"$result")"
  latency="$(awk '$1 == "50%" {p50 = $2} $1 == "99%" {p99 = $2} END {print p50 ", " p99}' <<<"$result")"
  echo "$route | $rate | $latency"
done

# One five-round game verified: its replay made by the game, submitted, its check's CPU.
pemi2="$root/build/release/host/pemi2"
if [[ -x "$pemi2" ]]; then
  (cd "$scratch" && grep -v '^time ' "$root/tests/data/replays/five_rounds.txt" >five.txt &&
    "$pemi2" --headless --time="$five_rounds_time" --input=five.txt \
      --make-replay=five.pemi2replay >/dev/null)
  body="$(python3 -c 'import json,sys; print(json.dumps({"name": "player1", "key": sys.argv[1], "replay": open(sys.argv[2]).read()}))' \
    "$key" "$scratch/five.pemi2replay")"
  game="$(curl -s -X POST --data-binary "$body" "$url/api/v1/runs/fiverounds/games" |
    sed -n 's/.*"game":"\([^"]*\)".*/\1/p')"
  for _ in $(seq 600); do
    status="$(curl -s "$url/api/v1/games/$game")"
    grep -q '"status":"queued"' <<<"$status" || break
    sleep 0.1
  done
  cpu="$(sed -n 's/.*"cpu_seconds":\([0-9.]*\).*/\1/p' <<<"$status")"
  echo "a five-round game's check: $cpu s of CPU ($(sed -n 's/.*"status":"\([a-z]*\)".*/\1/p' <<<"$status")), some $(awk -v c="$cpu" 'BEGIN {if (c > 0) printf "%.1f", 1 / c}') such games verified a second per core"
fi
