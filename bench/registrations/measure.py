#!/usr/bin/env python3
"""How long -list and -export take against the simulated drive, and how much of that the bytes
on the line would take at 115200 baud.

Usage: bench/registrations/measure.py [BUILD_DIR] [--runs N]

For 3 reports it uses tools/fnsim/scenarios/registrations.json; for 30 it makes a scenario
whose 30 reports repeat those three (fiscal document numbers changed) in a temporary folder.
Each case runs the real utility under fnsim --run in a fresh working directory, N times
(default 5), and prints the median wall time. The simulator's pseudo-terminal does not pace
bytes at a baud rate, so the wall time is what the two programs spend besides the line; the time
on a real 115200-baud line is estimated as that plus the wire time, and the wire's share is
given of that estimate (and, as "wire / wall", against the simulator's wall time). The bytes exchanged are the request frames fnsim
recorded and the answer frames the utility logged (archive answers) or whose size the protocol
fixes (status 30 data bytes, number 16, expiry 5); a frame is 04, the length (2 bytes), the
message and the check value (2 bytes). 10 bits a byte (start, 8 data, stop) at 115200 baud.
Nothing here is a test: it only measures and prints.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BAUD = 115200
FRAME_OVERHEAD = 1 + 2 + 2  # start byte, length, check value
FIXED_ANSWER = {"31": 1 + 16, "30": 1 + 30, "32": 1 + 5}  # answer code and data


def scenario_with(reports):
    base = json.load(open(os.path.join(ROOT, "tools/fnsim/scenarios/registrations.json")))
    three = [base["archive"]["reports"][str(i)] for i in (1, 2, 3)]
    out = {}
    for n in range(1, reports + 1):
        values = json.loads(json.dumps(three[(n - 1) % 3]))
        for v in values:
            if v["tag"] == 1040:
                v["uint32"] = n * 10
        out[str(n)] = values
    base["archive"]["reports"] = out
    base["expiry"]["reports"] = reports
    base["status"]["last_fd"] = reports * 10 + 1
    return base


def wire_bytes(record_path, log_text):
    requests = [l.split() for l in open(record_path).read().splitlines()]
    sent = sum(FRAME_OVERHEAD + len(r) for r in requests)
    received = 0
    for r in requests:
        if r and r[0] in FIXED_ANSWER:
            received += FRAME_OVERHEAD + FIXED_ANSWER[r[0]]
    # Archive answers as the utility logged them (answer code and data).
    for m in re.finditer(r"debug (?:GetDocumentFromArchive|GetTLVFromDocument) \[([0-9A-F ]*)\]",
                         log_text):
        received += FRAME_OVERHEAD + len(m.group(1).split())
    return sent, received


def run_once(build, scenario_path, args):
    with tempfile.TemporaryDirectory(prefix="rr-measure-") as work:
        record = os.path.join(work, "requests.txt")
        cmd = [os.path.join(build, "tools/fnsim/fnsim"), "--scenario", scenario_path, "--record",
               record, "--run", "--",
               os.path.join(build, "src/utils/restore_registration/restore_registration")] + args
        start = time.perf_counter()
        p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
        wall = time.perf_counter() - start
        if p.returncode != 0:
            sys.exit(f"{' '.join(args)} failed ({p.returncode}): {p.stderr.decode()[-2000:]}")
        sent, received = wire_bytes(record, p.stderr.decode())
        return wall, sent, received


def main():
    args = [a for a in sys.argv[1:]]
    runs = 5
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build/default")
    with tempfile.TemporaryDirectory(prefix="rr-scenarios-") as tmp:
        scenarios = {}
        for n in (3, 30):
            path = os.path.join(tmp, f"registrations_{n}.json")
            json.dump(scenario_with(n), open(path, "w"), ensure_ascii=False)
            scenarios[n] = path
        print(f"{'mode':<10} {'reports':>7} {'wall ms (median of %d)' % runs:>24} "
              f"{'bytes out':>9} {'bytes in':>9} {'wire ms':>8} {'wire / wall':>11} "
              f"{'at 115200 ms':>12} {'wire share':>10}")
        for mode in (["-list"], ["-export", "-"]):
            for n in (3, 30):
                results = [run_once(build, scenarios[n], mode) for _ in range(runs)]
                wall = statistics.median(r[0] for r in results)
                sent, received = results[0][1], results[0][2]
                wire = (sent + received) * 10 / BAUD
                print(f"{' '.join(mode):<10} {n:>7} {wall * 1000:>24.0f} {sent:>9} {received:>9} "
                      f"{wire * 1000:>8.0f} {wire / wall:>11.0%} {(wall + wire) * 1000:>12.0f} "
                      f"{wire / (wall + wire):>10.0%}")


if __name__ == "__main__":
    main()
