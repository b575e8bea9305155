#!/usr/bin/env python3
"""The renderer beside a rasteriser on the same scenes, in one run.

  render_llvmpipe.py BUILD_DIR LPBENCH [--rounds R] [--seconds S] [--threads T] [SCENE...]

BUILD_DIR is a Release build (its bench/render_bench); LPBENCH a program
that draws a triangle file (format in scenes/make_scenes.py) and takes
`FILE -n FRAMES -warm FRAMES -cull`, run with LP_NUM_THREADS=T (default 0:
everything on the calling thread; 1 adds one rasterising thread, whose CPU
time counts too).
Scenes default to stress, stress4, stress16 and world30k; their triangle
files are written next to a temporary copy on first use.

Each round runs, per scene, the renderer (the median CPU time of its frames,
render_bench's own measure) and then the rasteriser, whose CPU time a frame
is taken from outside: its process's user and system time for a long run
less that for a short one, over the frames between. Prints every round, then
per scene the median over the rounds of each side, the median of the
rounds' ratios (both sides of a round run close together, so the ratio moves
least with other load on the machine), and each side's growth against the
first scene; then the same from each side's fastest round.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def child_cpu(cmd, env=None):
    """User + system seconds of the command's process (and what it waited for)."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execve(cmd[0], cmd, env or os.environ)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(cmd))
    return usage.ru_utime + usage.ru_stime


def ours(build, scene, seconds):
    out = subprocess.run([os.path.join(build, "bench", "render_bench"), "--seconds", str(seconds), scene],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        w = line.split()
        if w and w[0] == scene:
            return int(w[2]), float(w[5])  # facets drawn, median CPU us a frame
    sys.exit("render_bench printed no line for " + scene)


def rasteriser(lpbench, tri, frames, threads):
    env = dict(os.environ, LP_NUM_THREADS=threads)
    short = child_cpu([lpbench, tri, "-n", "2", "-warm", "2", "-cull"], env)
    long = child_cpu([lpbench, tri, "-n", str(2 + frames), "-warm", "2", "-cull"], env)
    return max(0.0, long - short) / frames * 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("lpbench")
    ap.add_argument("scenes", nargs="*", default=["stress", "stress4", "stress16", "world30k"])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=2.0, help="CPU seconds of frames a side spends on a scene")
    ap.add_argument("--threads", default="0", help="LP_NUM_THREADS for the rasteriser")
    args = ap.parse_args()
    tris = {}
    tmp = os.path.join(tempfile.gettempdir(), "fw-render-llvmpipe")
    os.makedirs(tmp, exist_ok=True)
    for s in args.scenes:
        src = os.path.join(HERE, "scenes", s + ".txt")
        tris[s] = os.path.join(tmp, s + ".tri")
        if not os.path.exists(tris[s]) or os.path.getmtime(tris[s]) < os.path.getmtime(src):
            subprocess.run([sys.executable, os.path.join(HERE, "scenes", "make_scenes.py"), "tri", src, tris[s]],
                           check=True)
    # Frames for the rasteriser: about the seconds asked, from a probe.
    frames = {}
    for s in args.scenes:
        probe = rasteriser(args.lpbench, tris[s], 3, args.threads)
        frames[s] = max(5, min(500, int(args.seconds * 1e6 / max(probe, 1.0))))
    rows = {s: [] for s in args.scenes}
    drawn = {}
    print("round  scene       ours us   llvmpipe us   ratio")
    for r in range(1, args.rounds + 1):
        for s in args.scenes:
            drawn[s], a = ours(args.build, s, args.seconds)
            b = rasteriser(args.lpbench, tris[s], frames[s], args.threads)
            rows[s].append((a, b))
            print("%5d  %-9s %10.0f %12.0f %7.3f" % (r, s, a, b, a / b), flush=True)
    print("\nscene      drawn    ours us   llvmpipe us   ratio   ours growth   llvmpipe growth"
          "   (medians over %d rounds; ratio: median of the rounds' ratios)" % args.rounds)
    base = None
    for s in args.scenes:
        a = statistics.median(x for x, _ in rows[s])
        b = statistics.median(y for _, y in rows[s])
        ratio = statistics.median(x / y for x, y in rows[s])
        base = base or (a, b)
        print("%-9s %6d %10.0f %12.0f %7.3f %12.1f %16.1f" % (s, drawn[s], a, b, ratio, a / base[0], b / base[1]))
    print("\nscene      best ours us  best llvmpipe us   ratio   ours growth   llvmpipe growth"
          "   (the fastest round of each side)")
    base = None
    for s in args.scenes:
        a = min(x for x, _ in rows[s])
        b = min(y for _, y in rows[s])
        base = base or (a, b)
        print("%-9s %13.0f %17.0f %7.3f %12.1f %16.1f" % (s, a, b, a / b, a / base[0], b / base[1]))


if __name__ == "__main__":
    main()
