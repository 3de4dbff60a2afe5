#!/usr/bin/env python3
"""One graph test of SATLYXSource.ax under Wine against the receiver simulator.

Starts mirado-sim on its own loopback address, runs capture_graph_runner under Wine with file
sinks on the chosen pins, then judges what arrived: ffmpeg decodes the program stream and the
video elementary stream without errors, the colour-bar samples have the picture's size and
40 ms times, the receiver was asked to resume its playback when the graph stopped, and a
dropped stream reaches the graph as EC_ERRORABORT. Exit 0 passes, 77 skips, anything else fails.
"""

import argparse
import fcntl
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import threading
import urllib.request
import time

SKIP = 77
EC_ERRORABORT = 3
WEB_PORT = 18080
TELNET_PORT = 10023
# Tests that bind the local UDP ports 30000/30001 take this lock.
UDP_LOCK = "/tmp/satlyx-udp-30000.lock"

CASES = {
    "ps-tcp": {"pins": ["PS"], "seconds": 20},
    "ps-udp": {"pins": ["PS"], "seconds": 20, "udp": True},
    "ves-tcp": {"pins": ["V_ES"], "seconds": 20},
    "aes-tcp": {"pins": ["A_ES"], "seconds": 15},
    "video": {"pins": ["Video", "PS"], "seconds": 12},
    # The filter bridges a short break by itself; a receiver that stays away ends in the abort.
    "abort": {"pins": ["PS"], "seconds": 60, "gone_after_stream": 60, "abort": True},
}


class Simulator:
    def __init__(self, binary, media, faults):
        self.lines = []
        self.lock = threading.Lock()
        for _ in range(5):
            self.address = "127.0.0.%d" % random.randint(30, 250)
            args = [binary, "--address", self.address, "--web-port", str(WEB_PORT),
                    "--telnet-port", str(TELNET_PORT), "--media", media]
            for fault in faults:
                args += ["--fault", fault]
            self.process = subprocess.Popen(args, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True)
            threading.Thread(target=self._read, daemon=True).start()
            if self.wait_for("ready", 15):
                return
            self.stop()
        raise RuntimeError("the simulator did not start")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def wait_for(self, text, seconds, start=0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            with self.lock:
                if any(text in line for line in self.lines[start:]):
                    return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def sink_has_bytes(work):
    """Whether a sink of the graph has written stream bytes (its first sample is far larger than
    the file buffer, so it reaches the file at once)."""
    for name in os.listdir(work):
        if name.endswith(".bin") and os.path.getsize(os.path.join(work, name)) > 0:
            return True
    return False


def send_away(sim, work, seconds):
    """Once the stream reaches the graph's sink, the receiver goes away for the given seconds."""
    deadline = time.time() + 90
    while not sink_has_bytes(work):
        if time.time() > deadline or sim.process.poll() is not None:
            return
        time.sleep(0.1)
    url = "http://%s:%d/sim/fault?gone=%d" % (sim.address, WEB_PORT, seconds)
    urllib.request.urlopen(url, timeout=5).read()


def ffmpeg_errors(path, input_format=None):
    """Decoder errors, leaving out those of the last pictures: stopping a live capture cuts the
    picture that was arriving, which is no fault of the stream."""
    args = ["ffmpeg", "-hide_banner", "-nostdin", "-v", "info"]
    if input_format:
        args += ["-f", input_format]
    args += ["-i", path, "-map", "0:v", "-vf", "showinfo", "-f", "null", "-"]
    run = subprocess.run(args, capture_output=True, text=True, timeout=180)
    if run.returncode != 0:
        return "ffmpeg failed: " + run.stderr[-300:]
    pictures = 0
    errors = []
    for line in run.stderr.splitlines():
        if "Parsed_showinfo" in line and " n:" in line:
            pictures += 1
        elif "[error]" in line or "damaged" in line or "Error" in line or "error" in line:
            errors.append((pictures, line))
    # Pictures are counted in display order, which trails decoding by the B-picture depth.
    kept = [line for at, line in errors if at < pictures - 4]
    if input_format is None:
        audio = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", path,
                                "-map", "0:a", "-f", "null", "-"],
                               capture_output=True, text=True, timeout=180)
        # The same for the audio frame that was arriving at the stop: its one error line.
        kept += audio.stderr.splitlines()[:-1]
    return "\n".join(kept)


def ffprobe(path, input_format=None):
    args = ["ffprobe", "-v", "error", "-show_streams", "-show_format", "-count_frames",
            "-of", "json"]
    if input_format:
        args += ["-f", input_format]
    run = subprocess.run(args + [path], capture_output=True, text=True, timeout=120)
    return json.loads(run.stdout or "{}")


def read_samples(path):
    samples = []
    with open(path) as f:
        for line in f:
            size, start, end, discontinuity, sync = (int(v) for v in line.split())
            samples.append((size, start, end, discontinuity, sync))
    return samples


def check(case, work, sim, problems):
    if case.get("abort"):
        codes = [int(line.split()[0]) for line in open(os.path.join(work, "events.txt"))]
        if EC_ERRORABORT not in codes:
            problems.append("no EC_ERRORABORT reached the graph (events %s)" % codes)
        return

    if not sim.wait_for("web GET /control/zapto?startplayback", 5):
        problems.append("the graph's stop did not ask the receiver to resume its playback")

    if "PS" in case["pins"]:
        path = os.path.join(work, "PS.bin")
        if os.path.getsize(path) < 1000000:
            problems.append("PS: only %d bytes arrived" % os.path.getsize(path))
        else:
            errors = ffmpeg_errors(path)
            if errors:
                problems.append("PS: ffmpeg reports errors: " + errors[:500])
            probe = ffprobe(path)
            codecs = sorted(s.get("codec_name", "?") for s in probe.get("streams", []))
            if codecs != ["mp2", "mpeg2video"]:
                problems.append("PS: streams %s, wanted mp2 and mpeg2video" % codecs)
            video = [s for s in probe.get("streams", []) if s.get("codec_name") == "mpeg2video"]
            # 20 s less the workers' 3.5 s pause: at least 8 s of pictures arrive at 25/s.
            if video and int(video[0].get("nb_read_frames", 0)) < case["seconds"] * 10:
                problems.append("PS: only %s pictures" % video[0].get("nb_read_frames"))
        # The first sample after a start is a short one, so the picture comes sooner.
        first = True
        for size, *_ in read_samples(os.path.join(work, "PS.samples")):
            if size == 0:
                continue
            if size != 147456 and not (first and size == 65536):
                problems.append("PS: a sample of %d bytes" % size)
                break
            first = False

    if "V_ES" in case["pins"]:
        path = os.path.join(work, "V_ES.bin")
        errors = ffmpeg_errors(path, "mpegvideo")
        if errors:
            problems.append("V_ES: ffmpeg reports errors: " + errors[:500])
        streams = ffprobe(path, "mpegvideo").get("streams", [])
        if not streams or int(streams[0].get("nb_read_frames", 0)) < 100:
            problems.append("V_ES: too few pictures decode")

    if "A_ES" in case["pins"]:
        path = os.path.join(work, "A_ES.bin")
        run = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-f", "mp3",
                              "-i", path, "-f", "null", "-"],
                             capture_output=True, text=True, timeout=120)
        # The frame arriving at the stop may be cut: its one error line is no fault.
        errors = run.stderr.splitlines()[:-1]
        if errors:
            problems.append("A_ES: ffmpeg reports errors: " + "\n".join(errors)[:500])
        streams = ffprobe(path, "mp3").get("streams", [])
        # 24 ms per frame: at least 5 s of the 15 s run.
        if not streams or streams[0].get("codec_name") != "mp2" or int(
                streams[0].get("nb_read_frames", 0)) < 200:
            problems.append("A_ES: %s" % [(s.get("codec_name"), s.get("nb_read_frames"))
                                           for s in streams])
        # 1152-byte samples, shorter only where one ends at the audio mark.
        sizes = {size for size, *_ in read_samples(os.path.join(work, "A_ES.samples"))}
        if max(sizes, default=0) > 1152:
            problems.append("A_ES: sample sizes %s" % sorted(sizes))

    if "Video" in case["pins"]:
        width, height = (int(v) for v in open(os.path.join(work, "picture.txt")).read().split())
        samples = read_samples(os.path.join(work, "Video.samples"))
        if width <= 0 or height <= 0:
            problems.append("Video: the filter read no picture size (%dx%d)" % (width, height))
        if len(samples) < 25:
            problems.append("Video: only %d pictures" % len(samples))
        for index, (size, start, end, _, sync) in enumerate(samples):
            if (size, start, end, sync) != (width * height * 2, index * 400000,
                                            (index + 1) * 400000, 1):
                problems.append("Video: picture %d is %s" % (index, (size, start, end, sync)))
                break


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--runner", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--media", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    case = CASES[args.case]

    for need in (args.simulator, os.path.join(args.media, "video-4x3.pes")):
        if not os.path.exists(need):
            print("SKIP: %s is missing (build the native tools and scripts/make-media)" % need)
            return SKIP
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("SKIP: ffmpeg/ffprobe not installed")
        return SKIP

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    lock = open(UDP_LOCK, "w")
    if case.get("udp"):
        fcntl.flock(lock, fcntl.LOCK_EX)

    sim = Simulator(args.simulator, args.media, case.get("faults", []))
    problems = []
    try:
        command = [args.wine_run, args.runner, "--host", sim.address, "--web-port", str(WEB_PORT),
                   "--pins", ",".join(case["pins"]), "--seconds", str(case["seconds"]),
                   "--out", "Z:" + args.work.replace("/", "\\")]
        if case.get("udp"):
            command.append("--udp")
        if case.get("abort"):
            command.append("--until-abort")
        if case.get("gone_after_stream"):
            away = (sim, args.work, case["gone_after_stream"])
            threading.Thread(target=send_away, args=away, daemon=True).start()
        run = subprocess.run(command, capture_output=True, text=True,
                             timeout=case["seconds"] + 120)
        print(run.stdout.strip())
        if run.returncode != 0:
            problems.append("the graph runner failed (%d): %s" % (run.returncode,
                                                                 run.stderr.strip()[-800:]))
        else:
            check(case, args.work, sim, problems)
    finally:
        sim.stop()
        lock.close()

    with sim.lock:
        requests = [line for line in sim.lines if line.startswith(("web", "stream"))]
    print("simulator saw:", *requests[:12], sep="\n  ")
    for problem in problems:
        print("FAIL:", problem)
    print("1 passed, 0 failed" if not problems else "0 passed, 1 failed")
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
