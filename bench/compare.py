#!/usr/bin/env python3
"""Runs the benchmark suite, native and (when built) win32 under Wine, and prints
one comparison table (Markdown).

    python3 bench/compare.py [--bench build/native/morvel_bench]
                             [--win32 build/win32/morvel_bench.exe] [--rounds 5] [--filter REGEX]

The native suite codes the pictures once and saves them; then both suites decode
the same saved words, in turns (native, win32, native, win32, ...), one
repetition each, and every figure is the median over the rounds. Ratios: ours /
libjpeg-turbo for whole decodes and (native) whole encodes, DLL / native, reference / fast for the kernels,
call / memcpy for the byte and audio conversions, fields per second against one
thread for the batches. The page faults of a DLL call are counted from outside
(the Unix process's minor faults under Wine).
"""
import argparse
import json
import os
import platform
import resource
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "cmake", "wine-run.sh")


def machine():
    model = platform.processor() or "?"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    load = os.getloadavg()
    return f"{model}, {os.cpu_count()} logical CPUs, load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}"


def command(bench):
    if bench.endswith(".exe"):
        return [WINE_RUN, bench]
    return [bench]


def run_once(bench, args):
    """Runs the suite once; returns its benchmarks by name and the minor faults it took."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt
    out = subprocess.run(command(bench) + ["--benchmark_format=json"] + args, capture_output=True, text=True,
                         check=True, cwd=os.path.dirname(os.path.abspath(bench))).stdout
    faults = resource.getrusage(resource.RUSAGE_CHILDREN).ru_minflt - before
    runs = {}
    if "{" not in out:  # a filter that matched nothing
        return runs, faults
    for b in json.loads(out[out.index("{"):])["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration" and "error_occurred" not in b:
            name = b["run_name"] if "run_name" in b else b["name"]
            runs[name.removesuffix("/manual_time")] = b
    return runs, faults


def medians(rounds):
    """The median of every figure over the rounds, per benchmark (of the rounds where it ran)."""
    out = {}
    for name in dict.fromkeys(name for r in rounds for name in r):
        runs = [r[name] for r in rounds if name in r]
        b = dict(runs[0])
        for key, value in runs[0].items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                b[key] = statistics.median(r[key] for r in runs)
        out[name] = b
    return out


def paired(rounds_a, name_a, rounds_b, name_b):
    """The median over the rounds of each round's own ratio a / b: a pair
    taken seconds apart shares the machine's speed of the moment, which on a
    shared machine drifts more than the two differ."""
    ratios = [ms(a[name_a]) / ms(b[name_b]) for a, b in zip(rounds_a, rounds_b) if name_a in a and name_b in b]
    return statistics.median(ratios) if ratios else None


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def table(title, header, rows, note=None):
    if not rows:
        return
    print(f"\n### {title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    if note:
        print(f"\n{note}")


def fit(points):
    """Least squares a + b x over (x, y)."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    b = sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0
    return my - b * mx, b


def fmt(value, digits=3):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", default=os.path.join(HERE, "..", "build", "native", "morvel_bench"))
    ap.add_argument("--win32", default=os.path.join(HERE, "..", "build", "win32", "morvel_bench.exe"))
    ap.add_argument("--rounds", "--repetitions", type=int, default=5)
    ap.add_argument("--filter", default="")
    ap.add_argument("--min-time", default="0.2")
    args = ap.parse_args()
    native = os.path.abspath(args.bench)
    win32 = os.path.abspath(args.win32) if os.path.exists(args.win32) else None

    folder = tempfile.mkdtemp(prefix="morvel-bench-")
    # The native suite codes and saves the pictures (running nothing).
    run_once(native, [f"--save_pictures={folder}", "--benchmark_filter=^$"])
    common = [f"--pictures={folder}", "--benchmark_repetitions=1", f"--benchmark_min_time={args.min_time}"]
    if args.filter:
        common.append(f"--benchmark_filter={args.filter}")
    n_rounds, w_rounds = [], []
    for _ in range(args.rounds):
        n_rounds.append(run_once(native, common)[0])
        if win32:
            w_rounds.append(run_once(win32, common)[0])
    n = medians(n_rounds)
    w = medians(w_rounds) if win32 else {}

    faults = None
    if win32:
        # Faults per DLL call once warm: a long run against a short one, so
        # that loading and the first call (which obtains the plane buffer)
        # drop out.
        call = "decode/dll/720x576/medium"
        counts = []
        for seconds in ("0.2", "1.0"):
            runs, taken = run_once(win32, [f"--pictures={folder}", "--benchmark_repetitions=1",
                                           f"--benchmark_min_time={seconds}", f"--benchmark_filter=^{call}$"])
            if call in runs:
                counts.append((runs[call]["iterations"], taken))
        if len(counts) == 2 and counts[1][0] > counts[0][0]:
            faults = max(0.0, (counts[1][1] - counts[0][1]) / (counts[1][0] - counts[0][0]))

    print(f"Machine: {machine()}")
    print(f"Rounds: {args.rounds}, native and win32 (Wine) in turns; medians.")

    rows = []
    for size in ("720x576", "720x288"):
        for rate in ("low", "medium", "high"):
            tail = f"{size}/{rate}"
            ours, jpeg = n.get(f"decode/ours/{tail}"), n.get(f"decode/jpeg/{tail}")
            dll = w.get(f"decode/dll/{tail}")
            lib32 = w.get(f"decode/ours/{tail}")
            if not ours or not jpeg:
                continue
            r_native = paired(n_rounds, f"decode/ours/{tail}", n_rounds, f"decode/jpeg/{tail}")
            r_dll = paired(w_rounds, f"decode/dll/{tail}", n_rounds, f"decode/ours/{tail}") if dll else None
            r_dll_jpeg = paired(w_rounds, f"decode/dll/{tail}", n_rounds, f"decode/jpeg/{tail}") if dll else None
            met = r_native <= 1.0 and (r_dll is None or r_dll <= 1.10)
            rows.append([size, rate, f"{ours['bpp']:.3f}", f"{jpeg['bpp']:.3f}", f"{ms(ours):.3f}",
                         fmt(ms(dll) if dll else None), fmt(ms(lib32) if lib32 else None), f"{ms(jpeg):.3f}",
                         f"{r_native:.2f}", fmt(r_dll, 2), fmt(r_dll_jpeg, 2),
                         "yes" if met else "no"])
    table("Whole decode, 24 bits, one thread: native, DLL (Wine) and libjpeg-turbo (BGR)",
          ["picture", "rate", "ours bpp", "JPEG bpp", "native ms", "DLL ms", "32-bit lib ms", "JPEG ms",
           "native / JPEG", "DLL / native", "DLL / JPEG", "goals met"], rows,
          "Goals: native / JPEG <= 1.00, DLL / native <= 1.10. Times are medians over the rounds; ratios are "
          "medians of each round's own ratio (a DLL round against the native round before it). The DLL is morvel.dll loaded by name and called "
          "through `_convertvb@20`; the 32-bit lib is the same code linked into the win32 suite, on a state "
          "of its own." + (f" Page faults per DLL call, once warm: {faults:.2f}." if faults is not None else ""))

    rows = []
    for size in ("720x576", "720x288"):
        for rate in ("0.25bpp", "0.5bpp", "1bpp", "2bpp", "4bpp"):
            tail = f"{size}/{rate}"
            ours, effort2 = n.get(f"encode/ours/{tail}"), n.get(f"encode/effort2/{tail}")
            j422, j420 = n.get(f"encode/jpeg422/{tail}"), n.get(f"encode/jpeg420/{tail}")
            if not ours or not j422 or not j420:
                continue
            r422 = paired(n_rounds, f"encode/ours/{tail}", n_rounds, f"encode/jpeg422/{tail}")
            r420 = paired(n_rounds, f"encode/ours/{tail}", n_rounds, f"encode/jpeg420/{tail}")
            fields_per_second = ours["fields/s"]
            rows.append([size, rate, f"{ours['bpp']:.3f}", f"{j422['bpp']:.3f}", f"{j420['bpp']:.3f}",
                         f"{ms(ours):.3f}", fmt(ms(effort2) if effort2 else None), f"{ms(j422):.3f}",
                         f"{ms(j420):.3f}", f"{r422:.2f}", f"{r420:.2f}", f"{fields_per_second:.0f}",
                         ("yes" if r422 <= 3.0 else "no") if size == "720x576" else "-"])
    table("Whole encode from RGB, one thread (native): ours against tjCompress2",
          ["picture", "rate", "ours bpp", "4:2:2 bpp", "4:2:0 bpp", "ours ms", "effort 2 ms", "4:2:2 ms", "4:2:0 ms",
           "ours / 4:2:2", "ours / 4:2:0", "fields/s", "goal met"], rows,
          "Goal: a 720 x 576 frame at most 3 times tjCompress2 4:2:2 at the same rate. JPEG at the quality whose "
          "size is nearest the rate; effort 2 at the default's quality. The ratios are medians of each round's own "
          "ratio (the two measured seconds apart).")

    rows = []
    videos = {name: b for name, b in n.items() if name.startswith("video/")}
    ffv1 = next((name for name in videos if name.startswith("video/ffv1")), None)
    for mode in ("quality", "rate"):
        runs = sorted(((name, b) for name, b in videos.items() if name.startswith(f"video/encode/{mode}/")),
                      key=lambda nb: nb[1]["workers"])
        one = next((name for name, b in runs if b["workers"] == 1), None)
        for name, b in runs:
            threads = int(b["workers"])
            # Each round's own time on one thread over its time on these threads.
            scaling = 1.0 / paired(n_rounds, name, n_rounds, one) if one else None
            goal = 0.7 * threads
            rows.append([mode, str(threads), f"{1e3 / b['pictures_per_second']:.2f}", f"{b['pictures_per_second']:.0f}",
                         fmt(scaling, 2), f"{goal:.1f}" if threads > 1 else "-",
                         ("yes" if scaling >= goal else "no") if threads > 1 and scaling else "-",
                         fmt(1.0 / paired(n_rounds, name, n_rounds, ffv1) if ffv1 else None, 2)])
    if ffv1:
        b = videos[ffv1]
        rows.append(["ffmpeg FFV1", "its own", f"{1e3 / b['pictures_per_second']:.2f}", f"{b['pictures_per_second']:.0f}", "-", "-",
                     "-", "1.00"])
    table("Encode of a 720 x 576 4:2:2 y4m video, whole commands (native): morvel encode and ffmpeg's FFV1",
          ["mode", "threads", "ms per picture", "pictures/s", "scaling", "goal 0.7 x threads", "met",
           "rate / FFV1's"], rows,
          "750 frames (30 s at 25 a second) of a pan across the photograph, from the page cache into a field stream on /dev/null "
          "(quality 75, 4.59 bits per pixel, or a target rate of 4.5), process start included; FFV1 is `ffmpeg -i FILE "
          "-c:v ffv1 -level 3 -f null -` with its own threads. Scaling: each round's time on one thread over its "
          "time on all threads, the median over the rounds. At a target rate the sequence codes one picture at "
          "a time; the other threads read and analyse ahead.")

    rows = []
    for kernel in ("colour", "analysis", "statistics", "scan", "decisions", "marks", "mode_bits", "compaction",
                   "codes"):
        ref = n.get(f"encode_kernel/{kernel}/reference")
        for name, b in n.items():
            if name.startswith(f"encode_kernel/{kernel}/") and not name.endswith("/reference") and ref:
                rows.append([kernel, name.rsplit("/", 1)[1], f"{ms(ref) * 1e3:.0f}", f"{ms(b) * 1e3:.0f}",
                             f"{ms(ref) / ms(b):.2f}"])
    for stage in ("analyse", "code"):
        b = n.get(f"encode_stage/{stage}/720x576/medium")
        if b:
            rows.append([f"stage: {stage}", "frame at 1 bpp", "-", f"{ms(b) * 1e3:.0f}", "-"])
    table("Encoder kernels on the first field of the 720 x 576 frame at 1 bpp: plain reference against fast (native)",
          ["kernel", "variant", "reference us", "fast us", "reference / fast"], rows)

    stages = ("request", "coefficients", "place", "synthesis", "colour", "whole")
    rows = []
    for stage in stages:
        a, b = n.get(f"stage/{stage}/720x576/medium"), w.get(f"stage/{stage}/720x576/medium")
        if not a:
            continue
        rows.append([stage, f"{ms(a) * 1e3:.1f}", fmt(ms(b) * 1e3 if b else None, 1),
                     fmt(paired(w_rounds, f"stage/{stage}/720x576/medium", n_rounds, f"stage/{stage}/720x576/medium")
                         if b else None, 2)])
    table("Stages of one 720 x 576 frame at 1 bpp (both fields), us",
          ["stage", "native us", "32-bit us", "32-bit / native"], rows,
          "request: the call with the prepare-only flag (buffers, checks, geometry, layout, tables); "
          "coefficients: field and band headers and every band's coefficients decoded; place: scaled into "
          "the planes (absent bands zeroed); synthesis: the inverse transform; colour: the conversion into "
          "the 24-bit bitmap; whole: the call. The stages are timed alone by the steady clock.")

    rows = []
    for label, results in (("native", n), ("32-bit", w)):
        points = [(r["bits"], ms(r) * 1e3) for name, r in results.items()
                  if name.startswith("stage/coefficients/720x576/")]
        if len(points) >= 2:
            a, b = fit(points)
            rows.append([label, f"{b * 1e3:.3f}", f"{a:.1f}"])
    table("Coefficient decoding of a 720 x 576 frame: cost per compressed bit (fit over 0.5, 1, 2 bpp)",
          ["build", "ns per bit", "us per frame at 0 bits"], rows)

    rows = []
    for name, a in n.items():
        if not name.startswith("synthesis_pass/"):
            continue
        b = w.get(name)
        rows.append([name[len("synthesis_pass/"):], f"{a.get('outputs', 0):.0f}",
                     fmt(a.get("cycles_per_output"), 2), fmt(b.get("cycles_per_output") if b else None, 2),
                     f"{ms(a) * 1e3:.1f}", fmt(ms(b) * 1e3 if b else None, 1)])
    table("Synthesis passes: cycles per output sample",
          ["pass", "outputs", "native cycles/output", "32-bit cycles/output", "native us", "32-bit us"], rows)

    base = n.get("decode/ours/720x288/medium")
    rows = []
    for name, b in n.items():
        if name.startswith("stress/"):
            rows.append([name[7:], f"{b['bpp']:.3f}", f"{ms(b):.3f}",
                         fmt(ms(w[name]) if name in w else None),
                         f"{ms(b) / ms(base):.2f}" if base else "-", f"{ms(b) / b['bpp']:.3f}"])
    table("Stress fields, 720 x 288, 24 bits",
          ["field", "bpp", "native ms", "32-bit ms", "/ photograph at medium", "ms per bpp"], rows)

    rows = []
    for kernel in ("huffman", "synthesis", "colour"):
        for label, results in (("native", n), ("32-bit", w)):
            ref = results.get(f"kernel/{kernel}/reference")
            for name, b in results.items():
                if name.startswith(f"kernel/{kernel}/") and not name.endswith("/reference") and ref:
                    rows.append([kernel, label, name.rsplit("/", 1)[1], f"{ms(ref) * 1e3:.0f}",
                                 f"{ms(b) * 1e3:.0f}", f"{ms(ref) / ms(b):.2f}"])
    table("Kernels on the medium-rate 720 x 288 field: plain reference against fast",
          ["kernel", "build", "variant", "reference us", "fast us", "reference / fast"], rows)

    rows = []
    one = None
    for name, b in sorted(((k, b) for k, b in n.items() if k.startswith("batch/")), key=lambda kb: kb[1]["threads"]):
        rate = b["items_per_second"]
        threads = b["threads"]
        one = one or (rate if threads == 1 else None)
        scaling = rate / one if one else float("nan")
        rows.append([str(threads), f"{rate:.0f}", f"{scaling:.2f}", f"{0.8 * threads:.1f}",
                     "yes" if scaling >= 0.8 * threads else "no"])
    table("Batch decoding, 720 x 288 medium, one decoder state per thread (native)",
          ["threads", "fields/s", "scaling", "goal 0.8 x threads", "met"], rows)

    rows = []
    for rate in ("low", "medium", "high"):
        raw = n.get(f"stream/raw/{rate}")
        if not raw:
            continue
        row = [rate, f"{1e3 / raw['items_per_second']:.3f}"]
        for fmt_name in ("yuv444p", "yuv422p", "yuv422p10"):
            b = n.get(f"stream/{fmt_name}/{rate}")
            ratio = paired(n_rounds, f"stream/{fmt_name}/{rate}", n_rounds, f"stream/raw/{rate}") if b else None
            row += [fmt(1e3 / b["items_per_second"] if b else None), fmt(ratio, 2)]
        row.append("yes" if row[3] != "n/a" and float(row[3]) <= 1.15 else "no")
        rows.append(row)
    ffv1 = [f"{f}: {ms(n[k]):.2f} ms a frame" for f in ("yuv444p", "yuv422p10")
            for k in [f"stream/ffmpeg_ffv1/{f}/iterations:3"] if k in n]
    table("decode --stream on one thread, 720 x 576 frames: ms a frame, each y4m format against --raw (native)",
          ["rate", "raw", "yuv444p", "/ raw", "yuv422p", "/ raw", "yuv422p10", "/ raw", "yuv444p <= 1.15"], rows,
          note="ffmpeg's own y4m to FFV1 (one thread, the next step of an archive pipeline): " + "; ".join(ffv1)
          if ffv1 else None)

    rows = []
    for name, b in n.items():
        if not name.startswith("bytes/") or "/memcpy" in name:
            continue
        _, call, words = name.split("/")
        ref = n.get(f"bytes/memcpy-{'4n' if call in ('swap_word', 'copy_word') else '8n'}/{words}")
        if not ref:
            continue
        ratio = ms(b) / ms(ref)
        rows.append([call, words, f"{ms(b) * 1e3:.2f}", f"{ms(ref) * 1e3:.2f}", f"{ratio:.2f}",
                     "yes" if ratio <= 2.0 else "no"])
    table("Byte order and mu-law against memcpy of the same bytes (native)",
          ["call", "words", "call us", "memcpy us", "call / memcpy", "<= 2"], rows)


if __name__ == "__main__":
    sys.exit(main())
