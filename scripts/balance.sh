#!/usr/bin/env bash
# Measures the game's balance with the two bots: plays N games (default 200) with the good bot
# (straight aim at reachable partners, power-ups when they help) and with the random bot
# (a beginner: any angle 25-155 degrees, 20-100 % power, a shot every 3 s), spread over many
# seeds and run in parallel on every core, and prints per bot the p10 / median / p90 of shots,
# score, highest type and game seconds, the share of scoreless games and an estimate of a
# human game's length (game seconds plus an aiming time per shot).
#
#   scripts/balance.sh [games] [--set key=value ...] [--seed N] [--jobs N] [--aim-seconds S]
#
# --set is passed to every game: scene.<key>=<value> tries a tuning without touching
# assets/scene.json (scene.startingBallCount=5, scene.game.ballSpawnRates=[30,20,10,...],
# scene.ballSpawnRates.0=40); other keys are deployment settings. A run without --set measures
# the shipped tuning and also writes its report to docs/balance.md.
set -euo pipefail
cd "$(dirname "$0")/.."

games=200
seed=1
jobs=$(nproc 2>/dev/null || echo 2)
aim=3
sets=()
usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --set) [ $# -ge 2 ] || usage; sets+=(--set "$2"); shift 2 ;;
    --set=*) sets+=(--set "${1#--set=}"); shift ;;
    --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --aim-seconds) [ $# -ge 2 ] || usage; aim=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) if [[ "$1" =~ ^[0-9]+$ ]]; then games=$1; shift; else echo "balance: unknown argument $1" >&2; usage; fi ;;
  esac
done
for n in "$games" "$seed" "$jobs"; do
  [[ "$n" =~ ^[0-9]+$ ]] || { echo "balance: $n is not a whole number" >&2; exit 2; }
done
[[ "$aim" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "balance: --aim-seconds $aim is not a number" >&2; exit 2; }
[ "$games" -ge 1 ] && [ "$jobs" -ge 1 ] || { echo "balance: games and jobs must be at least 1" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash scripts/install-deps.sh >/dev/null
if ! { cmake -S . -B build/balance -DCMAKE_BUILD_TYPE=Release -DORBVANE_TESTS=OFF -DORBVANE_BENCH=OFF &&
       cmake --build build/balance -j "$jobs" --target orbvane; } >"$work/build.log" 2>&1; then
  echo "balance: the Release build failed:" >&2
  tail -20 "$work/build.log" >&2
  exit 1
fi
bin=build/balance/app/orbvane

# Games per process: small enough for many seeds and an even spread over the cores.
per=5
chunks=$(( (games + per - 1) / per ))
# A game the bots cannot finish in this much game time stops its process (and is reported).
cap=$(( (per + 1) * 3600 ))

start=$(date +%s)
for bot in good random; do
  mkdir -p "$work/$bot"
  # One game through the first launch and both tutorials, not counted: every measured game
  # is a returning player's, with the same stored theme.
  if ! "$bin" --headless --autoplay="$bot" --games 1 --seed "$seed" --seconds "$cap" \
      --data-dir "$work/$bot/first" "${sets[@]}" >"$work/$bot/first.out" 2>"$work/$bot/first.log"; then
    echo "balance: the $bot bot's first game failed:" >&2
    tail -5 "$work/$bot/first.log" >&2
    exit 1
  fi
  rm -f "$work/$bot/first/SessionData.json"
  for ((i = 0; i < chunks; i++)); do
    n=$(( i == chunks - 1 ? games - per * (chunks - 1) : per ))
    echo "$bot $i $n $((seed + i))"
  done
done >"$work/plan"

run_chunk() {
  local bot=$1 i=$2 n=$3 s=$4
  local dir="$work/$bot/$i"
  cp -r "$work/$bot/first" "$dir"
  "$bin" --headless --autoplay="$bot" --games "$n" --seed "$s" --seconds "$cap" --data-dir "$dir" "${sets[@]}" \
    >"$dir.out" 2>"$dir.log" || echo "$bot $i exit $?" >>"$work/failed"
  rm -rf "$dir"
}
export -f run_chunk
export work bin cap
# Arrays do not cross into the child shells: pass the --set arguments as one quoted string.
export sets_q
sets_q=$(printf '%q ' "${sets[@]}")
# A run that fails is listed in $work/failed by run_chunk; xargs' own status adds nothing.
xargs -P "$jobs" -L 1 bash -c 'eval "sets=($sets_q)"; run_chunk "$@"' _ <"$work/plan" || true
elapsed=$(( $(date +%s) - start ))

if [ -s "$work/failed" ]; then
  echo "balance: some runs failed:" >&2
  cat "$work/failed" >&2
  for f in "$work"/*/*.log; do grep -h '^E ' "$f" | head -3 >&2 || true; done
  exit 1
fi

command="scripts/balance.sh $games${sets[*]:+ ${sets[*]}} --seed $seed"
report=$(python3 - "$work" "$games" "$seed" "$chunks" "$aim" "$elapsed" "$jobs" "$command" <<'EOF'
import json, math, pathlib, sys

work, games, seed, chunks, aim, elapsed, jobs, command = sys.argv[1:]
games, seed, chunks, aim, jobs = int(games), int(seed), int(chunks), float(aim), int(jobs)
elapsed = float(elapsed)

def load(bot):
    out = []
    for f in sorted(pathlib.Path(work, bot).glob("*.out")):
        if f.name == "first.out":
            continue
        for line in f.read_text().splitlines():
            try:
                j = json.loads(line)
            except ValueError:
                continue
            if isinstance(j, dict) and "game" in j:
                out.append(j)
    return out

def pct(values, p):
    # Nearest rank: the smallest value with at least p % of the games at or below it.
    v = sorted(values)
    return v[max(0, math.ceil(p / 100 * len(v)) - 1)]

def fmt(x):
    return f"{x:.1f}" if isinstance(x, float) and not x.is_integer() else f"{int(x)}"

lines = []
status = 0
figures = {}
for bot, label in (("good", "Good bot (aims straight at a reachable partner, uses power-ups)"),
                   ("random", "Random bot (25-155 degrees, 20-100 % power, a shot every 3 s, no power-ups)")):
    g = load(bot)
    if len(g) < games:
        lines.append(f"**{label}: only {len(g)} of {games} games finished** (a game ran past the time cap)")
        status = 1
    if not g:
        continue
    cols = {
        "shots": [x["shots"] for x in g],
        "score": [x["score"] for x in g],
        "highest type": [x["highestType"] for x in g],
        "game seconds": [x["gameSeconds"] for x in g],
    }
    if bot == "good":
        # The random bot's 3-s beat already stands for its aiming.
        cols[f"human minutes (game + {fmt(aim)} s a shot)"] = [(x["gameSeconds"] + aim * x["shots"]) / 60 for x in g]
    scoreless = sum(1 for x in g if x["score"] == 0) / len(g) * 100
    figures[bot] = {k: {p: pct(v, p) for p in (10, 50, 90)} for k, v in cols.items()}
    figures[bot]["scoreless"] = scoreless
    # Shots per charge meter filled by combos over all the games: how often the rainbow comes.
    fills = sum(x.get("filledMeters", 0) for x in g)
    figures[bot]["shotsPerFill"] = sum(x["shots"] for x in g) / fills if fills else math.inf
    lines.append(f"### {label}: {len(g)} games")
    lines.append("")
    lines.append("| | p10 | median | p90 |")
    lines.append("|---|---:|---:|---:|")
    for k, v in cols.items():
        lines.append(f"| {k} | {fmt(pct(v, 10))} | {fmt(pct(v, 50))} | {fmt(pct(v, 90))} |")
    lines.append(f"| scoreless games | {scoreless:.1f} % | | |")
    if bot == "good":
        lines.append(f"| shots per meter filled by combos (all games) | {figures[bot]['shotsPerFill']:.1f} | | |")
    lines.append("")

def check(name, ok, value):
    lines.append(f"- {name}: {value} {'ok' if ok else 'MISSED'}")

if "good" in figures and "random" in figures:
    r, gd = figures["random"], figures["good"]
    human = [k for k in gd if k.startswith("human")][0]
    lines.append("Targets of the shipped tuning:")
    lines.append("")
    check("random bot median shots >= 12", r["shots"][50] >= 12, r["shots"][50])
    check("random bot scoreless games <= 10 %", r["scoreless"] <= 10, f"{r['scoreless']:.1f} %")
    check("good bot median shots >= 60", gd["shots"][50] >= 60, gd["shots"][50])
    check("good bot median highest type >= 8", gd["highest type"][50] >= 8, gd["highest type"][50])
    check("good bot p90 highest type >= 10", gd["highest type"][90] >= 10, gd["highest type"][90])
    check("good bot p10 shots <= 30 (a game can be lost)", gd["shots"][10] <= 30, gd["shots"][10])
    check("human game (good bot's median) 5-10 minutes", 5 <= gd[human][50] <= 10, f"{gd[human][50]:.1f} min")
    check("good bot fills the meter at most once every 12 shots", gd["shotsPerFill"] >= 12,
          f"every {gd['shotsPerFill']:.1f} shots")
    lines.append("")

head = [
    f"`{command}`: {games} games per bot, seeds {seed}-{seed + chunks - 1} "
    f"(5 games a seed, each seed's run after one uncounted first game through the tutorials), "
    f"{elapsed:.0f} s on {jobs} parallel jobs.",
    "",
]
print("\n".join(head + lines))
sys.exit(status)
EOF
) || status=$?
status=${status:-0}
echo "$report"
if [ ${#sets[@]} -eq 0 ]; then
  {
    echo "# Balance: the last report"
    echo
    echo "Made by \`scripts/balance.sh\` on the shipped \`assets/scene.json\` (re-run it after a tuning"
    echo "change; a run with \`--set\` only prints). Percentiles are nearest-rank over the games; a human"
    echo "game is estimated as the bot's game seconds plus ${aim} s of aiming per shot."
    echo
    echo "$report"
  } >docs/balance.md
fi
exit "$status"
