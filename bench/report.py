#!/usr/bin/env python3
"""Turns the benchmark results into one table, the frame-cost data for the plot and
docs/PERFORMANCE.md (the machine, the table, the goals with their figures, the whole-run timings
and docs/performance-notes.md).

    report.py RESULTS_DIR docs/PERFORMANCE.md

RESULTS_DIR holds one Google Benchmark JSON file per executable and, when run-timings ran,
timings.md and timings.json. frame-cost.dat is written there for bench/frame-cost.gp.
"""
import datetime
import glob
import json
import os
import platform
import sys

FOLLOWERS = [0, 50, 100, 200, 300, 400, 1000]
SKIP_COUNTERS = ('name', 'run_name', 'run_type', 'repetitions', 'threads', 'aggregate_name', 'real_time',
                 'cpu_time', 'time_unit', 'iterations', 'family_index', 'per_family_instance_index',
                 'repetition_index', 'aggregate_unit')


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
    load = ''
    try:
        load = open('/proc/loadavg').read().split()[0]
    except OSError:
        pass
    pinned = os.environ.get('BENCH_CPUS', '')
    pin = f", pinned to cores {pinned}" if pinned else ", not pinned"
    return f"{model}, {cores} cores, {mem}, {platform.system()} {platform.release()}{pin}, load average {load} at the end"


def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.3f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


def read_results(folder):
    """rows for the table, and by benchmark name: median real time (ns) and median counters."""
    rows, results = [], {}
    for f in sorted(glob.glob(os.path.join(folder, 'bench_*.json'))):
        try:
            data = json.load(open(f))
        except (OSError, ValueError) as e:
            print(f"report: {f}: {e}", file=sys.stderr)
            continue
        med, spread, counters, errors = {}, {}, {}, {}
        for b in data.get('benchmarks', []):
            name = b.get('run_name', b['name'])
            if b.get('error_occurred'):
                errors[name] = b.get('error_message', 'error')
                continue
            scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b.get('time_unit', 'ns')]
            if b.get('aggregate_name') == 'median':
                med[name] = b['real_time'] * scale
                counters[name] = {k: v for k, v in b.items() if k not in SKIP_COUNTERS and isinstance(v, (int, float))}
            elif b.get('aggregate_name') == 'stddev':
                spread[name] = b['real_time'] * scale
            elif 'aggregate_name' not in b:
                med.setdefault(name, b['real_time'] * scale)
                counters.setdefault(name, {k: v for k, v in b.items() if k not in SKIP_COUNTERS and isinstance(v, (int, float))})
        suite = os.path.basename(f)[:-5]
        for name in med:
            extra = ', '.join(f"{k} {v:.3g}" for k, v in counters.get(name, {}).items())
            rows.append((suite, name, fmt_time(med[name]), fmt_time(spread.get(name, 0)), extra))
            results[name] = (med[name], counters.get(name, {}))
        for name, message in errors.items():
            rows.append((suite, name, '—', '—', f"not run: {message}"))
            results.setdefault(name, (None, {'error': message}))
    return rows, results


def frame_ms(results, name):
    """The median single frame in ms (the median_ms counter), else the median time."""
    if name not in results or results[name][0] is None:
        return None
    t, c = results[name]
    return c.get('median_ms', t / 1e6)


def counter(results, name, key):
    if name not in results:
        return None
    return results[name][1].get(key)


def write_plot_data(results, folder):
    path = os.path.join(folder, 'frame-cost.dat')
    with open(path, 'w') as out:
        out.write('# followers  game(ours)  game(straightforward)  stage(ours)  stage(straightforward), ms per frame\n')
        for n in FOLLOWERS:
            vals = [frame_ms(results, f"BM_GameFrame/{n}"), frame_ms(results, f"BM_GameFrameStraightforward/{n}"),
                    frame_ms(results, f"BM_SimFrame/{n}"), frame_ms(results, f"BM_SimFrameStraightforward/{n}")]
            out.write(f"{n} " + ' '.join('NaN' if v is None else f"{v:.4f}" for v in vals) + '\n')
    return path


def goals(results, timings):
    """(goal, figure, met) rows. A figure that could not be measured is not met."""
    out = []

    def add(goal, value, text, ok):
        out.append((goal, text if value is not None else 'not measured', bool(value is not None and ok)))

    g300 = frame_ms(results, 'BM_GameFrame/300')
    s300 = frame_ms(results, 'BM_SimFrame/300')
    add('Simulation frame, 300 followers, median ≤ 1.0 ms (the game\'s level 12)', g300,
        f"{g300:.3f} ms" if g300 is not None else '', g300 is not None and g300 <= 1.0)
    add('Same, on the benchmark stage (reference load)', s300, f"{s300:.3f} ms" if s300 is not None else '',
        s300 is not None and s300 <= 1.0)
    for label, prefix in (('game', 'BM_GameFrame'), ('benchmark stage', 'BM_SimFrame')):
        a, b = frame_ms(results, f"{prefix}/100"), frame_ms(results, f"{prefix}/400")
        r = b / a if a and b else None
        add(f"400 followers ≤ 4.4 × the 100-follower figure ({label})", r,
            f"{r:.2f} × ({b:.3f} / {a:.3f} ms)" if r else '', r is not None and r <= 4.4)
    for label, prefix in (('game', 'BM_GameFrame'), ('benchmark stage', 'BM_SimFrame')):
        ours, ref = frame_ms(results, f"{prefix}/300"), frame_ms(results, f"{prefix}Straightforward/300")
        r = ref / ours if ours and ref else None
        add(f"Ours ≥ 2 × faster than the straightforward settings at 300 ({label})", r,
            f"{r:.2f} × ({ref:.3f} vs {ours:.3f} ms)" if r else '', r is not None and r >= 2.0)
    g1000, s1000 = frame_ms(results, 'BM_GameFrame/1000'), frame_ms(results, 'BM_GameFrameStraightforward/1000')
    add('Simulation frame, 1,000 followers, median ≤ 1.0 ms (game)', g1000, f"{g1000:.3f} ms" if g1000 is not None else '',
        g1000 is not None and g1000 <= 1.0)
    r = s1000 / g1000 if g1000 and s1000 else None
    add('Ours ≥ 2 × faster than the straightforward settings at 1,000 (game)', r,
        f"{r:.2f} × ({s1000:.3f} vs {g1000:.3f} ms)" if r else '', r is not None and r >= 2.0)
    a = frame_ms(results, 'BM_GameFrame/100')
    r = g1000 / a if a and g1000 else None
    add('1,000 followers ≤ 10 × the 100-follower figure (game)', r, f"{r:.2f} × ({g1000:.3f} / {a:.3f} ms)" if r else '',
        r is not None and r <= 10)
    for n in (300, 1000):
        worst = counter(results, f"BM_GameLevel/{n}/iterations:2", 'max_ms')
        p99 = counter(results, f"BM_GameLevel/{n}/iterations:2", 'p99_ms')
        text = f"{worst:.3f} ms (99th percentile {p99:.3f} ms)" if worst is not None and p99 is not None else ''
        if n == 300:
            add('Worst simulated frame of a whole level, 300 followers, finish and finale included ≤ 2.0 ms', worst, text,
                worst is not None and worst <= 2.0)
        else:
            add('Worst simulated frame of a whole level, 1,000 followers (no goal; for the record)', worst, text, True)
    restart = results.get('BM_GameRestart/real_time', (None, {}))[0]
    add('Restart (gameplay scene load and its first frame) ≤ 5 ms', restart,
        f"{restart / 1e6:.1f} ms" if restart else '', restart is not None and restart / 1e6 <= 5)
    runs = {r['name']: r for r in timings.get('runs', [])} if timings else {}

    def run(prefix):
        for k, v in runs.items():
            if k.startswith(prefix):
                return v
        return None

    up = run('start-up to the first frame that shows the store, headless')
    v = up['median_s'] * 1e3 if up and up.get('ok') else None
    add('Start-up to the first frame that shows the store, headless ≤ 150 ms', v, f"{v:.1f} ms" if v else '',
        v is not None and v <= 150)
    up = run('start-up to the first frame that shows the store, offscreen')
    v = up['median_s'] * 1e3 if up and up.get('ok') else None
    add('Start-up to the first frame that shows the store, offscreen ≤ 150 ms', v, f"{v:.1f} ms" if v else '',
        v is not None and v <= 150)
    lvl = run('full level')
    whole = lvl['realtime_factor'] if lvl and lvl.get('ok') and lvl.get('realtime_factor') else None
    v = lvl.get('level_realtime_factor') if lvl and lvl.get('ok') else None
    v = v or None
    add('A full level headless ≥ 300 × real time (the level\'s frames; the whole process in brackets)', v,
        f"{v:.0f} × ({whole:.0f} × with start-up and exit)" if v and whole else '', v is not None and v >= 300)
    rf = frame_ms(results, 'BM_GameFrameRendered/300/min_time:3.000/real_time')
    add('Rendered frame offscreen 540 × 960, 300 followers, 4 threads, median ≤ 8 ms', rf,
        f"{rf:.2f} ms" if rf is not None else '', rf is not None and rf <= 8)
    for label, name in (('game', 'BM_GameFrame/300'), ('benchmark stage', 'BM_SimFrame/300')):
        a = counter(results, name, 'allocs/frame')
        add(f"Zero heap allocations per frame in the steady run ({label}, 300 followers)", a,
            f"{a:.4f} per frame" if a is not None else '', a is not None and a < 0.005)
    peak = max((r['peak_mib'] for r in runs.values() if r.get('ok') and 'headless' in r['name']), default=None)
    add('Peak resident memory headless ≤ 120 MB', peak, f"{peak:.0f} MiB" if peak else '', peak is not None and peak <= 120)
    rendered = run('600 frames rendered')
    peak = rendered['peak_mib'] if rendered and rendered.get('ok') else None
    add('Peak resident memory rendered ≤ 200 MB', peak, f"{peak:.0f} MiB" if peak else '', peak is not None and peak <= 200)
    return out


def main(folder, target):
    rows, results = read_results(folder)
    timings_md, timings = '', None
    if os.path.exists(os.path.join(folder, 'timings.md')):
        timings_md = open(os.path.join(folder, 'timings.md')).read()
    if os.path.exists(os.path.join(folder, 'timings.json')):
        try:
            timings = json.load(open(os.path.join(folder, 'timings.json')))
        except ValueError:
            timings = None
    write_plot_data(results, folder)
    lines = ['| suite | benchmark | median | spread (σ) | counters |', '|---|---|---|---|---|']
    lines += [f"| {a} | {b} | {c} | {d} | {e} |" for a, b, c, d, e in rows]
    table = '\n'.join(lines)
    goal_rows = goals(results, timings)
    goal_lines = ['| goal | measured | met |', '|---|---|---|']
    goal_lines += [f"| {g} | {v} | {'yes' if ok else 'no'} |" for g, v, ok in goal_rows]
    goal_table = '\n'.join(goal_lines)
    print(table)
    print()
    print(goal_table)
    if timings_md:
        print(timings_md)
    doc = ['# Performance', '',
           f"Measured {datetime.date.today().isoformat()} on: {machine()}.",
           'Release build; the simulation runs on one core (the mesh build of a load uses up to four threads, '
           'the software renderer four). `scripts/bench` regenerates this page and docs/frame-cost.png.', '',
           '## Goals', '', goal_table, '',
           '![Simulated frame against followers](frame-cost.png)', '',
           '## Benchmarks', '',
           'Median over the repetitions of each benchmark\'s mean time, with the spread between repetitions. '
           'Frame benchmarks also give `median_ms`, the median single frame, which the goals use. '
           '`allocs/frame` counts every heap allocation (malloc and operator new, libraries included) in the '
           'measured frames; `phys_ms` and `nav_ms` are the physics and navigation phases inside those frames.', '',
           table, '']
    if timings_md:
        doc += [timings_md, '']
    notes = os.path.join(os.path.dirname(target), 'performance-notes.md')
    if os.path.exists(notes):
        doc += [open(notes).read()]
    open(target, 'w').write('\n'.join(doc))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
