#!/usr/bin/env python3
"""Prints the N idlest cores of this machine as a taskset list ("3,7,8,11"), measured from
/proc/stat over one second."""
import sys
import time


def busy_idle():
    stats = {}
    with open("/proc/stat") as f:
        for line in f:
            parts = line.split()
            if parts[0].startswith("cpu") and parts[0] != "cpu":
                values = [int(v) for v in parts[1:]]
                idle = values[3] + (values[4] if len(values) > 4 else 0)
                stats[int(parts[0][3:])] = (sum(values) - idle, idle)
    return stats


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    before = busy_idle()
    time.sleep(1.0)
    after = busy_idle()
    load = []
    for cpu, (busy, idle) in after.items():
        db = busy - before[cpu][0]
        di = idle - before[cpu][1]
        load.append((db / max(1, db + di), cpu))
    load.sort()
    print(",".join(str(cpu) for _, cpu in sorted(load[:n], key=lambda x: x[1])))


if __name__ == "__main__":
    main()
