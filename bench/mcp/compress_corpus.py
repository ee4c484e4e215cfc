#!/usr/bin/env python3
"""compress_image over every file through one server process, then pngquant per file.
usage: compress_corpus.py OMBRISK OUTDIR FILE...   (APPDATA should point at a scratch folder)"""
import json
import os
import subprocess
import sys
import time

binary, out, files = sys.argv[1], sys.argv[2], sys.argv[3:]
os.makedirs(os.path.join(out, "ours"), exist_ok=True)
os.makedirs(os.path.join(out, "pngquant"), exist_ok=True)

requests = []
for i, f in enumerate(files):
    requests.append(json.dumps({"jsonrpc": "2.0", "id": i, "method": "tools/call", "params": {
        "name": "compress_image", "arguments": {
            "path": os.path.abspath(f), "output": os.path.abspath(os.path.join(out, "ours", f"{i}.png")),
            "overwrite": True}}}))
t0 = time.perf_counter()
p = subprocess.run([binary, "--mcp"], input=("\n".join(requests) + "\n").encode(),
                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
ours_s = time.perf_counter() - t0
ours_bytes = orig_bytes = failures = 0
for line in p.stdout.decode().splitlines():
    result = json.loads(line)["result"]
    if result["isError"]:
        failures += 1
        continue
    ours_bytes += result["structuredContent"]["outputBytes"]
    orig_bytes += result["structuredContent"]["originalBytes"]

t0 = time.perf_counter()
peer_bytes = peer_fail = 0
for i, f in enumerate(files):
    target = os.path.join(out, "pngquant", f"{i}.png")
    r = subprocess.run(["pngquant", "--force", "--output", target, "256", f],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode == 0 and os.path.exists(target):
        peer_bytes += os.path.getsize(target)
    else:
        peer_fail += 1
peer_s = time.perf_counter() - t0

print(f"files: {len(files)}  originals: {orig_bytes} bytes")
print(f"ombrisk compress_image (one server, all files): {ours_s:.2f} s, {ours_bytes} bytes, {failures} failed")
print(f"pngquant 256 (one process per file):            {peer_s:.2f} s, {peer_bytes} bytes, {peer_fail} failed")
if peer_bytes:
    print(f"ratio ours/pngquant: time {ours_s / peer_s:.2f}x, bytes {ours_bytes / peer_bytes:.3f}x")
