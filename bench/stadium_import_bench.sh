#!/usr/bin/env bash
# Times the stadium importer's whole import of a 32,000-vertex 3DS model with merging on (load,
# texture table, atlas bitmap, part build with snap, weld and strip, OIF write) through the batch
# tool, best of N runs.
#   bench/stadium_import_bench.sh [runs]      (CORETOOL=path overrides build/bin/coretool)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CORETOOL="${CORETOOL:-$ROOT/build/bin/coretool}"
RUNS="${1:-5}"
[ -x "$CORETOOL" ] || { echo "missing: $CORETOOL" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tex

# A 200 x 160 grid (32,000 vertices, 63,282 faces) with one textured material, its 256 x 256
# texture and a layout that maps it.
python3 - <<'PY'
import struct
def chunk(i, data):
    return struct.pack('<HI', i, 6 + len(data)) + data
cols, rows = 200, 160
pts = b''.join(struct.pack('<3f', x * 0.5, y * 0.5, 0.01 * ((x * 7 + y * 3) % 11))
               for y in range(rows) for x in range(cols))
uvs = b''.join(struct.pack('<2f', x / (cols - 1), y / (rows - 1))
               for y in range(rows) for x in range(cols))
faces = []
for y in range(rows - 1):
    for x in range(cols - 1):
        a = y * cols + x
        faces += [(a, a + 1, a + cols + 1), (a, a + cols + 1, a + cols)]
f = struct.pack('<H', len(faces)) + b''.join(struct.pack('<4H', a, b, c, 0) for a, b, c in faces)
f += chunk(0x4130, b'mat\0' + struct.pack('<H', len(faces)) +
           b''.join(struct.pack('<H', i) for i in range(len(faces))))
mesh = (chunk(0x4110, struct.pack('<H', cols * rows) + pts) +
        chunk(0x4140, struct.pack('<H', cols * rows) + uvs) + chunk(0x4120, f))
obj = chunk(0x4000, b'grid\0' + chunk(0x4100, mesh))
mat = chunk(0xAFFF, chunk(0xA000, b'mat\0') + chunk(0xA200, chunk(0xA300, b'a.bmp\0')))
open('grid.3ds', 'wb').write(chunk(0x4D4D, chunk(0x3D3D, mat + obj)))
open('layout.txt', 'w').write('a.bmp|x|0|0|256|256|1\n')
# A 256 x 256 24-bit BMP, bottom-up.
w = h = 256
row = bytes([0, 0, 255]) * w
bmp = b'BM' + struct.pack('<IHHI', 54 + w * h * 3, 0, 0, 54)
bmp += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, w * h * 3, 2835, 2835, 0, 0)
open('tex/a.bmp', 'wb').write(bmp + row * h)
PY

best_ns=""
for _ in $(seq "$RUNS"); do
    start=$(date +%s%N)
    "$CORETOOL" stadium-import grid.3ds tex layout.txt out.oif out.bmp --merge 1 --mergedist 0.5 \
        >/dev/null 2>&1
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [ -z "$best_ns" ] || [ "$elapsed" -lt "$best_ns" ]; then best_ns=$elapsed; fi
done
awk -v ns="$best_ns" -v bytes="$(stat -c %s out.oif)" \
    'BEGIN { printf "stadium import of 32,000 vertices, merging on: %.3f s (OIF %d bytes)\n", ns / 1e9, bytes }'
