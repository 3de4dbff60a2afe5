"""The receiver going away during a soak run, and how soon the picture comes back.

Run beside the capture by scripts/soak --drops: every EVERY seconds it tells the simulator that
the receiver is gone for AWAY seconds (the fault gone=AWAY on the simulator's web port), and it
watches the recording grow (every 50 ms). The time to picture after a return is the time from
the receiver's return to the first bytes written after it: the capture writes again only once
the pipeline has found the next sequence header and its sync point, so those bytes begin with a
picture. One line per drop, and at the end a summary line that scripts/soak reads.
"""

import os
import statistics
import sys
import time
import urllib.request


def main():
    address, web_port, path, every, away, seconds = sys.argv[1:7]
    every, away, seconds = float(every), float(away), float(seconds)
    start = time.monotonic()
    # Drops until there is time left for the last return to be seen.
    due = [every * k for k in range(1, 1000) if every * k + away + 15 < seconds]
    returns = []  # (return time, size at the return, first growth or None)
    size = 0
    while time.monotonic() - start < seconds:
        now = time.monotonic() - start
        try:
            size = os.path.getsize(path)
        except OSError:
            pass
        for number, entry in enumerate(returns, 1):
            if entry[1] is None:
                if now >= entry[0]:
                    entry[1] = size
            elif entry[2] is None and size > entry[1]:
                entry[2] = now
                print(f"drop {number}: receiver away {away:g} s, picture "
                      f"{now - entry[0]:.2f} s after its return", flush=True)
        if due and now >= due[0]:
            due.pop(0)
            url = f"http://{address}:{web_port}/sim/fault?gone={away:g}"
            try:
                urllib.request.urlopen(url, timeout=5).read()
            except OSError as error:
                print(f"drop not set: {error}", flush=True)
                continue
            returns.append([time.monotonic() - start + away, None, None])
        time.sleep(0.05)
    back = [entry[2] - entry[0] for entry in returns if entry[2] is not None]
    missing = sum(1 for entry in returns if entry[2] is None)
    if back:
        print(f"drops: {len(returns)}, picture back after {len(back)}, time to picture after the "
              f"return: median {statistics.median(back):.2f} s, worst {max(back):.2f} s, "
              f"best {min(back):.2f} s; never back: {missing}", flush=True)
    else:
        print(f"drops: {len(returns)}, picture back after 0; never back: {missing}", flush=True)


if __name__ == "__main__":
    main()
