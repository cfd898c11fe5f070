# Sourced by the set-up tests: ROOT (the project folder), $work (a scratch folder removed on
# exit), and fail, which reports a failure and counts it in $failures.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
