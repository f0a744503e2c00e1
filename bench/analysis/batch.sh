#!/usr/bin/env bash
# Times `vyra-cli analyse --batch` over generated cases (default 100,000; the
# goal is within 2 s). Usage: bench/analysis/batch.sh [path/to/vyra-cli]
set -euo pipefail
cli=${1:-build/src/app/vyra-cli}
n=${N:-100000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk -v n="$n" 'BEGIN {
  srand(1)
  for (i = 0; i < n; i++) {
    line = "{\"id\":" i ",\"values\":["
    for (p = 0; p < 24; p++)
      line = line (p ? "," : "") sprintf("%.1f", 5 + rand() * 115)
    line = line "],\"male\":" (rand() < 0.5 ? "true" : "false")
    line = line ",\"measuredAt\":\"2024-06-01 10:00:00\""
    if (rand() < 0.7)
      line = line sprintf(",\"birthday\":\"%04d-%02d-%02d\"", 1930 + int(rand() * 85), 1 + int(rand() * 12), 1 + int(rand() * 28))
    if (rand() < 0.5) {
      line = line ",\"quality\":["
      for (p = 0; p < 24; p++)
        line = line (p ? "," : "") sprintf("%.1f", 50 + rand() * 50)
      line = line "]"
    }
    print line "}"
  }
}' > "$tmp/cases.jsonl"
echo "$n cases, $(du -h "$tmp/cases.jsonl" | cut -f1)"
time "$cli" analyse --batch "$tmp/cases.jsonl" > "$tmp/answers.jsonl"
echo "$(wc -l < "$tmp/answers.jsonl") answers, $(du -h "$tmp/answers.jsonl" | cut -f1)"
