#!/usr/bin/env python3
"""Time from process start to the first reply line of an MCP initialize request.
usage: time_to_reply.py RUNS COMMAND [ARGS...]   -> prints median, mean and min in ms"""
import os
import statistics
import subprocess
import sys
import time

INIT = (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",'
        b'"capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}\n')

runs, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdin.write(INIT)
    p.stdin.flush()
    line = p.stdout.readline()
    t1 = time.perf_counter()
    p.stdin.close()
    p.wait()
    if b'"protocolVersion"' not in line:
        sys.exit(f"no initialize reply from {cmd}: {line[:200]!r}")
    times.append((t1 - t0) * 1000)
print(f"{statistics.median(times):.2f} {statistics.mean(times):.2f} {min(times):.2f}")
