#!/usr/bin/env python3
"""The renderer beside a rasteriser on the same scenes, in one run.

  render_llvmpipe.py BUILD_DIR LPBENCH [--rounds R] [--seconds S] [--threads T]
                     [--before OTHER_BUILD_DIR] [SCENE...]

BUILD_DIR is a Release build (its bench/render_bench); LPBENCH a program
that draws a triangle file (format in scenes/make_scenes.py) and takes
`FILE -n FRAMES -warm FRAMES -cull`, run with LP_NUM_THREADS=T (default 0:
everything on the calling thread; 1 adds one rasterising thread, whose CPU
time counts too).
Scenes default to stress, stress4, stress16, stress35 and world30k; their triangle
files are written next to a temporary copy on first use. With --before, each
round also times a second build's render_bench (an earlier renderer, say) on
the same scenes, and the tables show it beside the first.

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
    ap.add_argument("scenes", nargs="*", default=["stress", "stress4", "stress16", "stress35", "world30k"])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=2.0, help="CPU seconds of frames a side spends on a scene")
    ap.add_argument("--threads", default="0", help="LP_NUM_THREADS for the rasteriser")
    ap.add_argument("--before", help="a second build whose renderer is timed beside the first")
    args = ap.parse_intermixed_args()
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
    before = {s: [] for s in args.scenes}
    drawn = {}
    print("round  scene       ours us   llvmpipe us   ratio" + ("   before us   ratio" if args.before else ""))
    for r in range(1, args.rounds + 1):
        for s in args.scenes:
            line = ""
            if args.before:
                _, c = ours(args.before, s, args.seconds)
                before[s].append(c)
            drawn[s], a = ours(args.build, s, args.seconds)
            b = rasteriser(args.lpbench, tris[s], frames[s], args.threads)
            rows[s].append((a, b))
            if args.before:
                line = " %11.0f %7.3f" % (c, c / b)
            print("%5d  %-9s %10.0f %12.0f %7.3f%s" % (r, s, a, b, a / b, line), flush=True)
    for title, pick in (("medians over %d rounds; ratio: median of the rounds' ratios" % args.rounds, "median"),
                        ("the fastest round of each side", "best")):
        print("\nscene      drawn    ours us   llvmpipe us   ratio   ours growth   llvmpipe growth" +
              ("   before us   ratio   before growth" if args.before else "") + "   (" + title + ")")
        base = None
        for s in args.scenes:
            if pick == "median":
                a = statistics.median(x for x, _ in rows[s])
                b = statistics.median(y for _, y in rows[s])
                ratio = statistics.median(x / y for x, y in rows[s])
                c = statistics.median(before[s]) if args.before else 0
                cratio = statistics.median(z / y for z, (_, y) in zip(before[s], rows[s])) if args.before else 0
            else:
                a = min(x for x, _ in rows[s])
                b = min(y for _, y in rows[s])
                ratio = a / b
                c = min(before[s]) if args.before else 0
                cratio = c / b
            base = base or (a, b, c)
            line = "%-9s %6d %10.0f %12.0f %7.3f %12.1f %16.1f" % (s, drawn[s], a, b, ratio, a / base[0], b / base[1])
            if args.before:
                line += " %11.0f %7.3f %15.1f" % (c, cratio, c / base[2])
            print(line)

if __name__ == "__main__":
    main()
