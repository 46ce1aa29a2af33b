#!/usr/bin/env python3
"""Runs the benchmark suite once and prints one comparison table (Markdown).

    python3 bench/compare.py [--bench build/native/morvel_bench] [--repetitions 5] [--filter REGEX]

Every figure is the median of the repetitions. Ratios: ours / libjpeg-turbo for
whole decodes, reference / fast for the kernels, call / memcpy for the byte and
audio conversions, fields per second against one thread for the batches.
"""
import argparse
import json
import os
import platform
import subprocess
import sys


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


def run(bench, repetitions, pattern):
    cmd = [bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
           "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"]
    if pattern:
        cmd.append(f"--benchmark_filter={pattern}")
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return medians


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def table(title, header, rows):
    print(f"\n### {title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for r in rows:
        print("| " + " | ".join(r) + " |")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", default=os.path.join(here, "..", "build", "native", "morvel_bench"))
    ap.add_argument("--repetitions", type=int, default=5)
    ap.add_argument("--filter", default="")
    args = ap.parse_args()
    r = run(args.bench, args.repetitions, args.filter)
    print(f"Machine: {machine()}")

    rows = []
    for size in ("720x576", "720x288"):
        for rate in ("low", "medium", "high"):
            ours, jpeg = r.get(f"decode/ours/{size}/{rate}"), r.get(f"decode/jpeg/{size}/{rate}")
            if not ours or not jpeg:
                continue
            ratio = ms(ours) / ms(jpeg)
            rows.append([size, rate, f"{ours['bpp']:.3f}", f"{jpeg['bpp']:.3f}", f"{ms(ours):.3f}",
                         f"{ms(jpeg):.3f}", f"{ratio:.2f}", "yes" if ratio <= 1.0 else "no"])
    table("Whole decode, 24 bits, one thread: ours against libjpeg-turbo (BGR)",
          ["picture", "rate", "ours bpp", "JPEG bpp", "ours ms", "JPEG ms", "ours / JPEG", "<= 1.0"], rows)

    base = r.get("decode/ours/720x288/medium")
    rows = []
    for name, b in r.items():
        if name.startswith("stress/"):
            rows.append([name[7:], f"{b['bpp']:.3f}", f"{ms(b):.3f}",
                         f"{ms(b) / ms(base):.2f}" if base else "-",
                         f"{ms(b) / b['bpp']:.3f}"])
    table("Stress fields, 720 x 288, 24 bits", ["field", "bpp", "ms", "/ photograph at medium", "ms per bpp"], rows)

    rows = []
    for kernel in ("huffman", "synthesis", "colour"):
        ref = r.get(f"kernel/{kernel}/reference")
        for name, b in r.items():
            if name.startswith(f"kernel/{kernel}/") and not name.endswith("/reference") and ref:
                rows.append([kernel, name.rsplit("/", 1)[1], f"{ms(ref) * 1e3:.0f}", f"{ms(b) * 1e3:.0f}",
                             f"{ms(ref) / ms(b):.2f}"])
    table("Kernels on the medium-rate 720 x 288 field: plain reference against fast",
          ["kernel", "variant", "reference us", "fast us", "reference / fast"], rows)

    rows = []
    one = None
    for name, b in sorted(((n, b) for n, b in r.items() if n.startswith("batch/")),
                          key=lambda nb: nb[1]["threads"]):
        rate = b["items_per_second"]
        threads = b["threads"]
        one = one or (rate if threads == 1 else None)
        scaling = rate / one if one else float("nan")
        rows.append([str(threads), f"{rate:.0f}", f"{scaling:.2f}", f"{0.8 * threads:.1f}",
                     "yes" if scaling >= 0.8 * threads else "no"])
    table("Batch decoding, 720 x 288 medium, one decoder state per thread",
          ["threads", "fields/s", "scaling", "goal 0.8 x threads", "met"], rows)

    rows = []
    for name, b in r.items():
        if not name.startswith("bytes/") or "/memcpy" in name:
            continue
        _, call, words = name.split("/")
        ref = r.get(f"bytes/memcpy-{'4n' if call in ('swap_word', 'copy_word') else '8n'}/{words}")
        if not ref:
            continue
        ratio = ms(b) / ms(ref)
        rows.append([call, words, f"{ms(b) * 1e3:.2f}", f"{ms(ref) * 1e3:.2f}", f"{ratio:.2f}",
                     "yes" if ratio <= 2.0 else "no"])
    table("Byte order and mu-law against memcpy of the same bytes",
          ["call", "words", "call us", "memcpy us", "call / memcpy", "<= 2"], rows)


if __name__ == "__main__":
    sys.exit(main())
