#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into one table and docs/PERFORMANCE.md."""
import json, os, platform, subprocess, sys, glob, datetime

def machine():
    model = ''
    try:
        for line in open('/proc/cpuinfo'):
            if line.startswith('model name'):
                model = line.split(':', 1)[1].strip()
                break
    except OSError:
        pass
    cores = os.cpu_count()
    mem = ''
    try:
        for line in open('/proc/meminfo'):
            if line.startswith('MemTotal'):
                mem = f"{int(line.split()[1]) // 1024 // 1024} GiB"
    except OSError:
        pass
    return f"{model}, {cores} cores, {mem}, {platform.system()} {platform.release()}"

def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.3f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"

def main(folder, target):
    rows = []
    for f in sorted(glob.glob(os.path.join(folder, '*.json'))):
        data = json.load(open(f))
        med, spread, counters = {}, {}, {}
        for b in data.get('benchmarks', []):
            name = b.get('run_name', b['name'])
            scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b.get('time_unit', 'ns')]
            if b.get('aggregate_name') == 'median':
                med[name] = b['real_time'] * scale
                counters[name] = {k: v for k, v in b.items() if k not in (
                    'name', 'run_name', 'run_type', 'repetitions', 'threads', 'aggregate_name', 'real_time',
                    'cpu_time', 'time_unit', 'iterations', 'family_index', 'per_family_instance_index',
                    'repetition_index', 'aggregate_unit') and isinstance(v, (int, float))}
            elif b.get('aggregate_name') == 'stddev':
                spread[name] = b['real_time'] * scale
            elif 'aggregate_name' not in b:
                med.setdefault(name, b['real_time'] * scale)
        for name in med:
            extra = ', '.join(f"{k} {v:.3g}" for k, v in counters.get(name, {}).items())
            rows.append((os.path.basename(f)[:-5], name, fmt_time(med[name]), fmt_time(spread.get(name, 0)), extra))
    extra_md = ''
    extra_file = os.path.join(folder, 'timings.md')
    if os.path.exists(extra_file):
        extra_md = open(extra_file).read()
    lines = ['| suite | benchmark | median | spread (σ) | counters |', '|---|---|---|---|---|']
    lines += [f"| {a} | {b} | {c} | {d} | {e} |" for a, b, c, d, e in rows]
    table = '\n'.join(lines)
    print(table)
    if extra_md:
        print(extra_md)
    doc = ['# Performance', '',
           f"Measured {datetime.date.today().isoformat()} on: {machine()}.",
           'Release build, one core unless a benchmark says otherwise; `scripts/bench` regenerates this page.', '',
           table, '']
    if extra_md:
        doc += [extra_md, '']
    notes = os.path.join(os.path.dirname(target), 'performance-notes.md')
    if os.path.exists(notes):
        doc += [open(notes).read()]
    open(target, 'w').write('\n'.join(doc))

if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
