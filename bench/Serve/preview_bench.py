#!/usr/bin/python3
"""Times effectsff serve's previews against effectsff apply writing the same
frame as a still (see run-bench.sh).

usage: preview_bench.py TOOL CLIP WORK_DIR REPEATS CORES
"""
import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request

CHAIN = [("rotate", {"angle": "20"}), ("vignette", {"strength": "5"}),
         ("negate", {"channels": "7"})]


def words(chain):
    out = []
    for name, settings in chain:
        out += ["-e", ":".join([name] + ["%s=%s" % kv for kv in settings.items()])]
    return out


def seconds(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


class Server:
    def __init__(self, tool, clip, cores):
        self.process = subprocess.Popen(["taskset", "-c", cores, tool, "serve", "-i", clip,
                                         "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.url = line[line.index("http://"):].split()[0]

    def preview(self, time_us, chain, max_width=0):
        request = {"input": 0, "timeUs": time_us,
                   "chain": [{"effect": n, "settings": s} for n, s in chain]}
        if max_width:
            request["maxWidth"] = max_width
        body = json.dumps(request).encode()
        request = urllib.request.Request(self.url + "api/preview", body,
                                         {"Content-Type": "application/json"})
        start = time.perf_counter()
        with urllib.request.urlopen(request) as r:
            r.read()
            decoded = int(r.headers["X-Frames-Decoded"])
        return time.perf_counter() - start, decoded

    def stop(self):
        self.process.send_signal(2)
        self.process.wait(timeout=10)


def summary(values):
    return min(values), statistics.median(values)


def main():
    tool, clip, work, repeats, cores = sys.argv[1:6]
    repeats = int(repeats)
    pin = ["taskset", "-c", cores]
    still = os.path.join(work, "still.png")
    apply = pin + [tool, "apply", "-q", "-y", "-i", clip, "-o", still] + words(CHAIN)
    startup = pin + [tool, "describe", "negate", "channels=7"]
    server = Server(tool, clip, cores)
    rotated = [("rotate", {"angle": "25"})] + CHAIN[1:]
    negated = CHAIN[:2] + [("negate", {"channels": "3"})]
    # Each kind of preview from the state the one before leaves.
    kinds = [
        # A frame not kept: seek to its key frame, decode it, the chain.
        ("new frame at a key frame", lambda r: server.preview((r % 2 + 1) * 1000000, CHAIN)),
        # The same frame, the last effect's setting changed.
        ("negate changed, frame kept", lambda r: server.preview((r % 2 + 1) * 1000000, negated)),
        # The same frame, the first effect's setting changed: all three anew.
        ("rotate changed, frame kept", lambda r: server.preview((r % 2 + 1) * 1000000, rotated)),
        # Half a second past a key frame: seek, decode 13 frames forward.
        ("new frame mid-GOP", lambda r: server.preview(1520000 + (r % 2) * 1000000, rotated)),
        # As the page asks on a wide screen: the picture narrowed to 832.
        ("page: negate changed, 832 wide",
         lambda r: server.preview(1520000 + (r % 2) * 1000000,
                                  rotated[:2] + [("negate", {"channels": "3"})], 832)),
    ]
    times = {name: [] for name, _ in kinds}
    decodes = {name: [] for name, _ in kinds}
    frame = []
    try:
        server.preview(0, CHAIN)  # the server's own start-up: graphs built once
        for r in range(repeats):
            whole = seconds(apply)
            base = seconds(startup)
            frame.append(whole - base)
            for name, run in kinds:
                t, d = run(r)
                times[name].append(t)
                decodes[name].append(d)
    finally:
        server.stop()

    fmin, fmed = summary(frame)
    print("1080p H.264 clip (key frame every 25), rotate:angle=20, vignette:strength=5, "
          "negate:channels=7; pinned to cores %s; %d interleaved repetitions" % (cores, repeats))
    print("min / median milliseconds; ratio = preview / apply's frame, pair by pair")
    print("%-30s %8.1f / %8.1f ms" % ("apply, one frame as a still", fmin * 1e3, fmed * 1e3))
    for name, _ in kinds:
        ratios = [p / f for p, f in zip(times[name], frame)]
        pmin, pmed = summary(times[name])
        rmin, rmed = summary(ratios)
        print("%-30s %8.1f / %8.1f ms  ratio %.3f / %.3f  frames decoded %s" %
              (name, pmin * 1e3, pmed * 1e3, rmin, rmed, "/".join(map(str, decodes[name]))))
        if name == "new frame at a key frame":
            print("  goal: within 1.2x of apply's frame (ratio <= 1.2): %s (median)" %
                  ("met" if rmed <= 1.2 else "not met"))
        if "kept" in name:
            print("  goal: no decoding on a settings change: %s" %
                  ("met" if not any(decodes[name]) else "not met"))


if __name__ == "__main__":
    main()
