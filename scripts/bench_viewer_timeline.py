#!/usr/bin/env python3
"""The timeline of scripts/bench-viewer: where each millisecond of a launch or a switch goes.

Reads the timeline files (lines "<ms since 1970> <step>", written by the viewer, the capture
filter and the benchmark's driver when SATLYX_TIMELINE is set), cuts them at each launch and each
favourite key, and prints for every launch and switch the time of each step after its start, in
milliseconds, then the median of each step over all switches. A step that did not happen in a
switch shows "-".

Usage: bench_viewer_timeline.py TIMELINE-FILE...
"""

import statistics
import sys

# In the order they happen; "first picture shown" closes a switch for the user.
STEPS = [
    ("switch begun", "begun"),
    ("stop done", "stop"),
    ("zap answered", "zap"),
    ("graph built", "built"),
    ("graph kept", "kept"),
    ("graph rebuilt", "rebuilt"),
    ("run called", "run"),
    ("start step", "start"),
    ("pids known", "pids"),
    ("receiver silenced", "silenced"),
    ("stream connections open", "open"),
    ("run returned", "ran"),
    ("first video bytes", "vbytes"),
    ("first audio bytes", "abytes"),
    ("first sequence header", "seqhdr"),
    ("first picture queued", "queued"),
    ("sync point", "sync"),
    ("first output", "output"),
    ("first sample delivered", "sample"),
    ("first picture shown", "PICTURE"),
    ("sync dialog closed", "dialog"),
    ("volume restored", "volume"),
    ("service display refreshed", "display"),
    ("audio menu rebuilt", "menu"),
]


def read_marks(paths):
    marks = []
    for path in paths:
        with open(path, encoding="latin-1") as lines:
            for line in lines:
                at, _, step = line.strip().partition(" ")
                if at.isdigit() and step:
                    marks.append((int(at), len(marks), step))
    marks.sort()
    return marks


def segments(marks):
    """(kind, {step: ms after the start}) for every launch and key, in time order."""
    result = []
    current = None
    for at, _, step in marks:
        if step in ("launch", "key"):
            current = (step, at, {})
            result.append(current)
            continue
        if current is not None and step not in current[2]:
            current[2][step] = at - current[1]
    return [(kind, steps) for kind, _, steps in result]


def row(label, steps):
    cells = [f"{steps[name]:>{max(len(short), 5)}}" if name in steps else f"{'-':>{max(len(short), 5)}}"
             for name, short in STEPS]
    return f"{label:<10} " + " ".join(cells)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    parts = segments(read_marks(sys.argv[1:]))
    header = f"{'ms after':<10} " + " ".join(f"{short:>{max(len(short), 5)}}" for _, short in STEPS)
    print(header)
    switch = 0
    for kind, steps in parts:
        if kind == "key":
            switch += 1
            label = f"switch {switch}"
        else:
            label = "launch"
        print(row(label, steps))
    for kind, title in (("launch", "launches"), ("key", "switches")):
        chosen = [steps for k, steps in parts if k == kind]
        if not chosen:
            continue
        medians = {}
        for name, _ in STEPS:
            values = [steps[name] for steps in chosen if name in steps]
            if values:
                medians[name] = int(statistics.median(values))
        print(row(f"median", medians) + f"   ({title}: {len(chosen)})")
    print("steps: " + ", ".join(f"{short} = {name}" for name, short in STEPS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
